function assert_raises(f, nout, args, id, label)
  % ASSERT_RAISES  Calls F(ARGS{:}) asking for NOUT outputs and fails unless
  % it raises the error identifier ID with a one-sentence message.
  try
    if nout == 0
      f(args{:});
    else
      out = cell(1, nout);
      [out{:}] = f(args{:});
    end
  catch err
    if ~strcmp(err.identifier, id)
      error('assert_raises:id', '%s: raised "%s" (%s), want "%s"', label, ...
            err.identifier, err.message, id);
    end
    msg = err.message;
    if isempty(msg) || msg(end) ~= '.' || any(msg == "\n") || ~isempty(regexp(msg, '\.\s+[A-Z]', 'once'))
      error('assert_raises:message', '%s: message "%s" is not one sentence', label, msg);
    end
    return;
  end
  error('assert_raises:none', '%s: no error, want "%s"', label, id);
end
