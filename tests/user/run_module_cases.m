function out = run_module_cases(cases)
  % RUN_MODULE_CASES  The outputs of every call of MODULE_CASES, in a cell
  % array (one cell of outputs per case), with the modules now on the path.
  out = cell(size(cases));
  for k = 1:numel(cases)
    c = cases(k);
    if strcmp(c.name, 'sel_quot_avg')
      [a, b] = feval(c.name, c.args{:});
      out{k} = {a, b};
    else
      out{k} = {feval(c.name, c.args{:})};
    end
  end
end
