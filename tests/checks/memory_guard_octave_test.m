function memory_guard_octave_test()
  % The memory guard in Octave. The .mex flavour holds Octave's own copy of
  % every array a module returns besides the module's: hop_distances(false(5e4))
  % needs 20 GB for P and 20 GB for the copy, beyond what a 24 GB machine
  % has. The Octave-native .oct flavour returns P itself, so there a call
  % beyond the machine is hop_distances(false(6e4)), 28.8 GB. Each is refused
  % with hop_distances:notEnoughMemory before anything is created; terabyte
  % calls on an empty network of 3e6 nodes likewise. Then the session goes
  % on and the next calls give their bits.
  native = ~isempty(regexp(which('hop_distances'), '\.oct$', 'once'));
  if native
    n = 6e4;
    need = 'This call needs 28\.8 GB';
    hint = 'needs 8 n bytes per row \(480\.0 KB at n = 60000\)';
    per_row = 'needs 8 n bytes per row \(24\.0 MB at n = 3000000\)';
  else
    n = 5e4;
    need = 'This call needs 40\.0 GB';
    hint = 'needs 16 n bytes per row \(800\.0 KB at n = 50000\)';
    per_row = 'needs 16 n bytes per row \(48\.0 MB at n = 3000000\)';
  end
  % Only where the machine could not hold the call even idle (memory and
  % swap): on a larger one, a guard that failed would start it.
  if (1 + ~native) * 8 * n^2 > machine_bytes()
    G = false(n);
    check(@() hop_distances(G), 'hop_distances', ...
          [need '; about [0-9.]+ [KMGT]?B available; the rows form ' ...
           'hop_distances\(G, sources\) ' hint '\.$']);
    clear G;
  else
    printf('skipped hop_distances(false(%d)): this machine could hold it\n', n);
  end
  E = sparse(3e6, 3e6);
  check(@() hop_distances(E), 'hop_distances', ...
        'This call needs [0-9]+\.0 TB; about [0-9.]+ [KMGT]?B available; the rows form ');
  check(@() minhop_avglen_fast(E, E, 7 * ones(1, 1e6)), 'minhop_avglen_fast', ...
        ['This call needs [0-9]+\.[0-9] TB; about [0-9.]+ [KMGT]?B available; the rows form ' ...
         'minhop_avglen_fast\(G, W, sources\) ' per_row '\.$']);
  check(@() shortest_lengths(E, E), 'shortest_lengths', ...
        ['This call needs [0-9]+\.[0-9] TB; about [0-9.]+ [KMGT]?B available; the rows form ' ...
         'shortest_lengths\(G, W, sources\) ' per_row '\.$']);
  clear E;

  G = sparse([2 3 1], [1 2 3], true, 3, 3);
  assert_bits(hop_distances(G), [0 1 2; 2 0 1; 1 2 0], 'the next call');
  assert_bits(minhop_avglen_fast(G, [0 1 0; 0 0 2; 4 0 0], [1 3]), [0 1 3; 4 5 0], ...
              'the next call of minhop_avglen_fast');
  assert_bits(shortest_lengths(G, [0 1 0; 0 0 2; 4 0 0], [1 3]), [0 1 3; 4 5 0], ...
              'the next call of shortest_lengths');
end

function check(f, fn, pattern)
  assert_raises(f, 1, {}, [fn ':notEnoughMemory'], fn);
  try
    f();
  catch err
    % Octave puts the function's name before a module's message.
    if isempty(regexp(err.message, ['^(' fn ': )?' pattern], 'once'))
      error('memory_guard_octave_test:message', '%s: message "%s"', fn, err.message);
    end
  end
end

function b = machine_bytes()
  % MemTotal + SwapTotal of /proc/meminfo, in bytes (Inf where unreadable:
  % then the call is never made).
  b = Inf;
  t = fileread('/proc/meminfo');
  m = regexp(t, 'MemTotal:\s*(\d+)', 'tokens', 'once');
  s = regexp(t, 'SwapTotal:\s*(\d+)', 'tokens', 'once');
  if ~isempty(m) && ~isempty(s)
    b = 1024 * (str2double(m{1}) + str2double(s{1}));
  end
end
