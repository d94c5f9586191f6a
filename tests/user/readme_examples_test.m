function readme_examples_test(root)
  % The README's Octave examples, run as written: the two-node block of
  % its Directions paragraph and the block of "Using the functions in
  % Octave" (its first line, addpath build/octave, left to the test's own
  % path), each giving what its comments say.
  text = fileread(fullfile(root, 'README.md'));
  v = run_block(block_after(text, '**Directions.**'));
  assert_bits(v.P, [0 1; Inf 0], 'README Directions: P');
  nan_ = 0 / 0;   % the NaN the modules give, that of 0/0
  assert_bits(v.R, [0 3; nan_ 0], 'README Directions: R');
  code = block_after(text, sprintf('\nIn Octave:\n'));
  code = code(cellfun(@isempty, regexp(code, '^addpath ', 'once')));
  v = run_block(code);
  assert_bits(v.Out, [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0], 'README example: Out');
  assert_bits(v.R, [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0], 'README example: R');
  assert_bits([v.Rg v.Hg], [Inf Inf; 7 2], 'README example: greedy_routes');
  if ~(isfinite(v.ma) && isfinite(v.mb))
    error('readme_examples_test:example', 'README example: ma = %g, mb = %g', v.ma, v.mb);
  end
end

function code = block_after(text, marker)
  % The lines of the first block indented by four spaces after MARKER.
  at = strfind(text, marker);
  if isempty(at)
    error('readme_examples_test:readme', 'the README has no "%s"', strtrim(marker));
  end
  lines = strsplit(text(at(1):end), "\n");
  code = {};
  for k = 2:numel(lines)
    if strncmp(lines{k}, '    ', 4)
      code{end + 1} = lines{k}(5:end); %#ok<AGROW>
    elseif ~isempty(code) && ~isempty(strtrim(lines{k}))
      break;
    end
  end
  if isempty(code)
    error('readme_examples_test:readme', 'no code block after "%s"', strtrim(marker));
  end
end

function vars = run_block(code)
  evalc(strjoin(code, sprintf('\n')));
  vars = struct();
  for v = who()'
    if ~any(strcmp(v{1}, {'code', 'vars'}))
      vars.(v{1}) = eval(v{1});
    end
  end
end
