function octave_sigint_driver()
  % OCTAVE_SIGINT_DRIVER  The Octave side of octave_sigint_test.sh. Reads
  % from the environment what builds the inputs (SIGINT_SETUP), the long
  % call (SIGINT_LONG_CALL) and a small call to run next (SIGINT_NEXT_CALL,
  % which must not fail), and reports each step on its
  % own line, flushed, for the script that sends SIGINT to follow:
  %   sigint-test: started
  %   sigint-test: caught ID after S s: MESSAGE   (or: returned, when it was not stopped)
  %   sigint-test: next ok
  %   sigint-test: idle                           (the script samples the CPU now)
  %   sigint-test: done
  long_call = getenv('SIGINT_LONG_CALL');
  next_call = getenv('SIGINT_NEXT_CALL');
  eval([getenv('SIGINT_SETUP') ';']);
  report('started');
  t0 = tic;
  try
    eval([long_call ';']);
    report(sprintf('returned after %.3f s', toc(t0)));
  catch err
    report(sprintf('caught %s after %.3f s: %s', err.identifier, toc(t0), err.message));
  end
  eval([next_call ';']);
  report('next ok');
  report('idle');
  pause(1.5);
  report('done');
end

function report(what)
  printf('sigint-test: %s\n', what);
  fflush(stdout);
end
