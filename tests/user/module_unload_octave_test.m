function module_unload_octave_test(names)
  % The modules in Octave, called and cleared (`clear NAME`, which unloads
  % the module after calling its exit function) many times over: the results
  % stay the same bits, and after each clear the process has no more threads
  % than before the first call, so no worker of a module's thread team is
  % left waiting in unloaded code.
  cases = module_cases(names);
  clear_modules(names);
  baseline = count_threads();
  first = run_module_cases(cases);
  for round = 1:25
    got = run_module_cases(cases);
    for k = 1:numel(cases)
      for o = 1:numel(first{k})
        assert_bits(got{k}{o}, first{k}{o}, sprintf('%s output %d, round %d', cases(k).label, o, round));
      end
    end
    during = count_threads();
    clear_modules(names);
    after = count_threads();
    if after > baseline
      error('module_unload:threadsLeft', ['round %d: %d threads after clear, %d before the ' ...
            'first call (%d while loaded)'], round, after, baseline, during);
    end
  end
  printf('ok: %d rounds of calls and clear, results unchanged, %d threads while loaded, %d after\n', ...
         round, during, after);
end

function clear_modules(names)
  for k = 1:numel(names)
    clear(names{k});
  end
end

function n = count_threads()
  % Threads of this process, settled: a joined thread can take a moment to
  % leave the list.
  n = numel(dir('/proc/self/task')) - 2;
  for k = 1:50
    pause(0.01);
    m = numel(dir('/proc/self/task')) - 2;
    if m >= n
      break;
    end
    n = m;
  end
end
