function cases = module_cases(names)
  % MODULE_CASES  Fixed calls of the named functions, for tests that compare
  % two builds of a module or repeat its calls: a struct array with fields
  % name, label and args (the inputs). Random networks with isolated nodes,
  % one-way links and NaN/Inf weights, from a fixed seed; functions it has no
  % calls for are left out.
  state = rand('state');
  rand('state', 20261221);
  restore = onCleanup(@() rand('state', state));
  cases = struct('name', {}, 'label', {}, 'args', {});
  for k = 1:numel(names)
    for trial = 1:6
      n = 10 + 9 * trial;
      pos = rand(n, 2);
      D = sqrt((pos(:, 1) - pos(:, 1)') .^ 2 + (pos(:, 2) - pos(:, 2)') .^ 2);
      A = D < 1.6 / sqrt(n);
      A(1:n+1:end) = false;
      A(:, 1:3:end) = A(:, 1:3:end) & rand(n, numel(1:3:n)) < 0.8;   % some one-way links
      U = A | A';
      label = sprintf('%s_%d', names{k}, trial);
      switch names{k}
        case 'minhop_avglen'
          G = sparse(U);
          W = D .* (U | U');
          W(rand(n) < 0.02) = NaN;
          W(rand(n) < 0.02) = Inf;
          cases(end + 1) = struct('name', names{k}, 'label', label, ...
                                  'args', {{G, W, hop_distances(G), randperm(n)}}); %#ok<AGROW>
        case 'greedy_hoplen'
          Dn = D;
          Dn(rand(n) < 0.03) = NaN;
          Dn(rand(n) < 0.03) = -0;
          cases(end + 1) = struct('name', names{k}, 'label', label, ...
                                  'args', {{sparse(A), Dn}}); %#ok<AGROW>
        case 'shortest_lengths'
          W = D .* (A | A');
          W(rand(n) < 0.02) = Inf;
          cases(end + 1) = struct('name', names{k}, 'label', label, ...
                                  'args', {{sparse(A), W}}); %#ok<AGROW>
        case 'greedy_routes'
          rules = {'loop', 'progress'};
          if mod(trial, 2)
            form = {'targets', [1:n 1 n]};
          else
            form = {'pairs', randi(n, 3 * n, 2)};
          end
          cases(end + 1) = struct('name', names{k}, 'label', label, ...
                                  'args', {{sparse(A), pos, 'euclidean', form{:}, ...
                                            'rule', rules{1 + (mod(trial, 3) == 0)}}}); %#ok<AGROW>
        case 'hop_distances'
          cases(end + 1) = struct('name', names{k}, 'label', label, ...
                                  'args', {{sparse(A)}}); %#ok<AGROW>
        case 'sel_quot_avg'
          B = randn(n);
          C = D;
          C(rand(n) < 0.05) = 0;
          cases(end + 1) = struct('name', names{k}, 'label', label, ...
                                  'args', {{D, B, C, rand(n) < 0.5}}); %#ok<AGROW>
      end
    end
  end
end
