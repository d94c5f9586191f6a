function [R, info] = rows_on_cluster(conns, f, sources, blocksize, varargin)
%ROWS_ON_CLUSTER  Rows of a rows form computed on a cluster of Octave servers.
%   R = ROWS_ON_CLUSTER(CONNS, F, SOURCES, BLOCKSIZE) splits SOURCES into
%   consecutive blocks of BLOCKSIZE sources (the last one shorter), hands
%   the blocks to the servers of CONNS as they become free, computes F(S)
%   on a server for each block S, and puts the rows together in the order
%   of SOURCES: R = vertcat(F(block 1), F(block 2), ...). For a rows form
%   whose rows do not depend on the other sources of the call, such as
%      @(s) minhop_avglen_fast(G, W, s)
%      @(s) hop_distances(G, s)
%      @(s) shortest_lengths(G, W, s)
%   R is bit for bit F(SOURCES) computed in one call.
%
%   F and the variables it captures (G, W, X, ...) are sent to each server
%   once per call; each block then costs the servers only its sources and
%   its rows. The servers run F with the functions on their own path: the
%   toolbox's modules must be there (for example reval("addpath('/opt/
%   network-toolbox/build/octave')", C) once for each connection C, as in
%   the example), and each module uses that server's cores
%   (OMP_NUM_THREADS where its pserver started).
%
%   R = ROWS_ON_CLUSTER(..., 'reduce', RED) runs RED on the server on the
%   rows of each block, F(S), and returns only what RED returns, for
%   studies whose rows together do not fit the client: R is then a cell
%   column with RED's result for each block, in the order of the blocks. For example the sum
%   and count of the finite entries:
%      parts = rows_on_cluster(conns, @(s) minhop_avglen_fast(G, W, s), ...
%                1:n, 500, 'reduce', @(r) [sum(r(isfinite(r))), nnz(isfinite(r))]);
%      t = sum(vertcat(parts{:}), 1);  mean_length = t(1) / t(2)
%   (block by block, so the blocks fix the order of those sums).
%
%   [R, INFO] = ROWS_ON_CLUSTER(...) also returns a struct: INFO.blocks
%   (the sources of each block), INFO.hosts (the server that computed each
%   block), INFO.lost (the servers lost during the call), INFO.sendSeconds
%   (the time to send F and its data to every server and have each
%   confirm it), INFO.blockSeconds (each block's time on its server) and
%   INFO.seconds (the whole call).
%
%   Inputs:
%     CONNS      the connections of PCONNECT (Octave's parallel package),
%                or a cell array of them. One connection per server,
%                      conns = cellfun(@(h) pconnect({h}), hosts, ...
%                                      'UniformOutput', false);
%                lets the call survive a lost server: the parallel
%                package closes every connection of a PCONNECT when one of
%                them fails, so the servers of one PCONNECT are lost
%                together.
%     F          a function handle of the sources, giving numel(S) rows.
%     SOURCES    a vector of sources, handed to F in blocks as they stand.
%     BLOCKSIZE  sources per block, a whole number >= 1: large enough that
%                a block takes well over the few milliseconds a block costs
%                to hand out, small enough that every server gets several.
%   Options (name, value):
%     'reduce'   a function handle run on the server on each block's rows.
%     'timeout'  seconds a server may take to answer the client's first
%                word, to confirm the data or to answer one block before it
%                counts as lost (default 3600): bounds
%                the wait on a server that was cut off without its
%                connection closing. A server whose process ends is found
%                lost at once, whatever the timeout.
%
%   Faults. A server that dies, or whose connection breaks or stays silent
%   past the timeout, is dropped for the rest of the call with the warning
%   rows_on_cluster:serverLost (naming the host), and its block goes to
%   another server: the result is the same bits. When no server is left
%   the call raises rows_on_cluster:allServersLost and returns nothing; the
%   session goes on. An error on a server while it computes a block (a bad
%   input, Ctrl-C there) is raised here with the server's identifier and
%   message. A server's answer to an earlier call that ended early (an
%   error, Ctrl-C here) is recognised and dropped.
%
%   Security: a server runs any code a client sends it. PSERVER's default
%   is TLS with SRP authentication (the authentication files come from
%   PARALLEL_GENERATE_SRP_DATA); a server started without it (use_tls
%   false) must be reachable from trusted machines only. Some builds of
%   the parallel package (Debian's octave-parallel) have no TLS: pconnect
%   then says "TLS not available" unless use_tls is false.
%
%   Errors (identifier rows_on_cluster:REASON; nothing is returned):
%     notEnoughInputs       fewer than four inputs
%     octaveOnly            not Octave (in MATLAB: parfor over the blocks)
%     connectionsNotValid   CONNS is not a PCONNECT result or a cell of them
%     noServers             CONNS holds no open connection to a server
%     functionNotHandle     F (or the 'reduce' value) is not a function handle
%     sourcesNotVector      SOURCES is not a numeric vector
%     blockSizeNotPositiveInteger   BLOCKSIZE is not a whole number >= 1
%     badOption             an unknown option, or a timeout that is not a
%                           positive number
%     rowCountMismatch      F gave a block another number of rows than
%                           its sources (F is not a rows form)
%     allServersLost        every server was lost before the last block
%     and the server's own identifier for an error there.
%
%   Example (hosts running pserver, the toolbox in /opt/network-toolbox):
%      pkg load parallel
%      hosts = {'node1', 'node2', 'node3'};
%      conns = cellfun(@(h) pconnect({h}), hosts, 'UniformOutput', false);
%      for k = 1:numel(conns)
%        reval("addpath('/opt/network-toolbox/build/octave')", conns{k});
%      end
%      [G, W] = random_geometric_graph(20000, 10, 1);
%      R = rows_on_cluster(conns, @(s) minhop_avglen_fast(G, W, s), 1:2000, 100);
%      one = minhop_avglen_fast(G, W, 1:2000);           % the same rows in one call
%      isequal(typecast(R(:), 'uint64'), typecast(one(:), 'uint64'))   % true: bit for bit
%
%   See also MINHOP_AVGLEN_FAST, HOP_DISTANCES, PCONNECT, PSERVER, PARCELLFUN.

  if nargin < 4
    error('rows_on_cluster:notEnoughInputs', ...
          'rows_on_cluster needs four inputs (connections, function, sources, block size), got %d.', nargin);
  end
  if ~exist('OCTAVE_VERSION', 'builtin')
    error('rows_on_cluster:octaveOnly', ...
          ['rows_on_cluster runs on Octave''s parallel package; in MATLAB run ' ...
           'the same block function with parfor over the blocks.']);
  end
  started = tic;
  servers = list_servers(conns);
  if ~is_function_handle(f)
    error('rows_on_cluster:functionNotHandle', ...
          'rows_on_cluster: the function must be a function handle of the sources, got a %s.', class(f));
  end
  if ~(isnumeric(sources) || islogical(sources)) || ~(isvector(sources) || isempty(sources))
    error('rows_on_cluster:sourcesNotVector', ...
          'rows_on_cluster: the sources must be a numeric vector, got a %s %s.', ...
          size_text(sources), class(sources));
  end
  if ~(isnumeric(blocksize) && isreal(blocksize) && isscalar(blocksize) ...
       && blocksize >= 1 && blocksize == fix(blocksize) && isfinite(blocksize))
    error('rows_on_cluster:blockSizeNotPositiveInteger', ...
          'rows_on_cluster: the block size must be a whole number >= 1, got %s.', value_text(blocksize));
  end
  [reduce, timeout] = read_options(varargin);

  % The blocks, as row or column vectors like SOURCES; no source gives one
  % empty block, so that R has the columns F gives.
  ns = numel(sources);
  nb = max(1, ceil(ns / blocksize));
  blocks = cell(nb, 1);
  for k = 1:nb
    blocks{k} = sources((k - 1) * blocksize + 1:min(k * blocksize, ns));
  end

  % A tag that tells this call's answers from those of an earlier call
  % whose blocks a server may still be finishing.
  % (Made without the random generator, whose state is the user's.)
  persistent calls
  if isempty(calls)
    calls = 0;
  end
  calls = calls + 1;
  tag = [getpid(), calls, floor(rem(now * 86400e3, 2^40))];
  tagtext = sprintf('[%d %d %d]', tag);
  % F and its captured data go as one block of bytes in Octave's binary
  % format, written and read back through a file on each side: the parallel
  % package sends plain arrays at the network's speed, but a sparse matrix
  % or a function handle's workspace piece by piece (200 ms a megabyte).
  install = ['try, __roc_v__ = [tempname() ''.rows_on_cluster'']; __roc_e__ = fopen(__roc_v__, ''w''); ' ...
             'fwrite(__roc_e__, precv(sockets(1))); fclose(__roc_e__); __roc_e__ = load(__roc_v__); ' ...
             'delete(__roc_v__); __roc_f__ = __roc_e__.f; __roc_g__ = __roc_e__.reduce; ' ...
             '__roc_v__ = {' tagtext ', 0, true}; ' ...
             'catch __roc_e__, __roc_v__ = {' tagtext ', 0, false, __roc_e__.identifier, __roc_e__.message}; end, ' ...
             'psend(__roc_v__, sockets(1)); clear __roc_v__ __roc_e__'];
  % A block's number and sources travel in the command itself where they
  % can be written out exactly: data sent to a server apart from a command
  % waits for the network's delayed acknowledgement (tens of ms a block).
  runblock = ['try, __roc_t__ = tic(); __roc_v__ = __roc_f__(__roc_s__); ' ...
              'if ~isempty(__roc_g__), __roc_v__ = __roc_g__(__roc_v__); end, ' ...
              '__roc_v__ = {' tagtext ', __roc_k__, true, __roc_v__, toc(__roc_t__)}; ' ...
              'catch __roc_e__, __roc_v__ = {' tagtext ', __roc_k__, false, __roc_e__.identifier, __roc_e__.message}; end, ' ...
              'psend(__roc_v__, sockets(1)); clear __roc_v__ __roc_e__ __roc_k__ __roc_s__ __roc_t__'];
  texts = cellfun(@exact_text, blocks, 'UniformOutput', false);

  ns_servers = numel(servers);
  state = zeros(ns_servers, 1);        % 0 idle, 3 asked, 1 confirming the data, 2 on a block, -1 lost
  onblock = zeros(ns_servers, 1);
  since = zeros(ns_servers, 1);
  lost = {};
  queue = 1:nb;                        % blocks not yet handed out, next first
  vals = cell(nb, 1);
  hosts = cell(nb, 1);
  blockseconds = zeros(nb, 1);
  ndone = 0;
  nap = 0.001;

  % However the call ends, the servers let the data go after their last
  % block.
  release = onCleanup(@() let_go(servers));

  % First a word with each server: only one that answers gets the data (a
  % server cut off before the call would otherwise hold the client in a
  % send that the timeout cannot end). Then the data, once to each server;
  % each confirms it before its first block.
  send_start = tic;
  data = binary_bytes(f, reduce);
  for i = 1:ns_servers
    if ~connection_open(servers(i))
      lose(i, 'its connection is closed');
      continue;
    end
    try
      reval(['psend({' tagtext ', -1, true}, sockets(1))'], servers(i).conn);
      state(i) = 3;
      since(i) = toc(started);
    catch err
      lose(i, err.message);
    end
  end
  nconfirm = sum(state == 3);
  sendseconds = 0;

  while ndone < nb
    % Hand out blocks to the free servers.
    for i = find(state == 0).'
      if isempty(queue)
        break;
      end
      k = queue(1);
      try
        if isempty(texts{k})
          reval(sprintf('__roc_k__ = %d; __roc_s__ = precv(sockets(1)); %s', k, runblock), servers(i).conn);
          psend(blocks{k}, servers(i).conn);
        else
          reval(sprintf('__roc_k__ = %d; __roc_s__ = %s; %s', k, texts{k}, runblock), servers(i).conn);
        end
        queue(1) = [];
        state(i) = 2;
        onblock(i) = k;
        since(i) = toc(started);
      catch err
        lose(i, err.message);
      end
    end
    if ~any(state > 0)
      error('rows_on_cluster:allServersLost', ...
            'rows_on_cluster: every server was lost (%s) with %d of %d blocks left; nothing is returned.', ...
            strjoin(lost, ', '), nb - ndone, nb);
    end
    % Wait for an answer: each busy server is asked without waiting; when
    % none has answered the client sleeps, 1 ms at first, then up to 5 ms
    % while nothing comes (select_sockets's own timeout returns early and
    % would keep a core busy; a free server waits for the client's sleep).
    busy = find(state > 0).';
    got = false;
    for i = busy
      if ~connection_open(servers(i))
        lose(i, 'its connection closed');
        continue;
      end
      try
        ready = ~isempty(select_sockets(servers(i).conn, 0));
      catch err
        lose(i, err.message);
        continue;
      end
      if ~ready
        if toc(started) - since(i) > timeout
          lose(i, sprintf('no answer within %g s', timeout));
          close_if_alone(i);
        end
        continue;
      end
      try
        msg = precv(servers(i).conn);
      catch err
        lose(i, err.message);
        continue;
      end
      if ~(iscell(msg) && numel(msg) >= 3 && isequal(msg{1}, tag))
        continue;                      % an answer to an earlier call
      end
      got = true;
      k = msg{2};
      if ~msg{3}
        raise_server_error(servers(i).host, msg{4}, msg{5});
      end
      if k == -1 && state(i) == 3
        try
          reval(install, servers(i).conn);
          psend(data, servers(i).conn);
          state(i) = 1;
          since(i) = toc(started);
        catch err
          lose(i, err.message);
        end
        continue;
      end
      if k == 0 && state(i) == 1
        state(i) = 0;
        nconfirm = nconfirm - 1;
        if nconfirm == 0
          sendseconds = toc(send_start);
        end
        continue;
      end
      if state(i) ~= 2 || onblock(i) ~= k
        continue;
      end
      v = msg{4};
      if isempty(reduce) && size(v, 1) ~= numel(blocks{k})
        error('rows_on_cluster:rowCountMismatch', ...
              'rows_on_cluster: the function gave %d rows for a block of %d sources (on %s); it must give one row per source.', ...
              size(v, 1), numel(blocks{k}), servers(i).host);
      end
      vals{k} = v;
      hosts{k} = servers(i).host;
      blockseconds(k) = msg{5};
      ndone = ndone + 1;
      state(i) = 0;
      onblock(i) = 0;
    end
    if got
      nap = 0.001;
    elseif ndone < nb
      pause(nap);
      nap = min(0.005, 2 * nap);
    end
  end
  if nconfirm > 0
    sendseconds = toc(send_start);
  end

  if isempty(reduce)
    R = vertcat(vals{:});
  else
    R = vals;
  end
  info = struct('blocks', {blocks}, 'hosts', {hosts}, 'lost', {lost}, ...
                'sendSeconds', sendseconds, 'blockSeconds', blockseconds, 'seconds', toc(started));

  % The server i is gone: its block goes back to the front of the queue.
  function lose(i, why)
    if state(i) == -1
      return;
    end
    if state(i) == 1 || state(i) == 3
      nconfirm = nconfirm - 1;
    end
    if state(i) == 2
      queue = [onblock(i), queue];
      what = sprintf('its block of %d sources goes to another server', numel(blocks{onblock(i)}));
    else
      what = 'the others go on';
    end
    state(i) = -1;
    onblock(i) = 0;
    lost{end + 1} = servers(i).host;
    warning('rows_on_cluster:serverLost', 'rows_on_cluster: lost server %s (%s); %s.', ...
            servers(i).host, strtrim(why), what);
  end

  % A server given up for its silence is let go, where closing its
  % connection takes no server still in use with it.
  function close_if_alone(i)
    same = [servers.net] == servers(i).net;
    if all(state(same) == -1)
      try
        sclose(servers(i).conn);
      catch
      end
    end
  end
end

% The servers of CONNS: one entry per server with its single connection,
% its host name and the number of the PCONNECT it belongs to.
function servers = list_servers(conns)
  if ~iscell(conns)
    conns = {conns};
  end
  servers = struct('conn', {}, 'host', {}, 'net', {});
  for c = 1:numel(conns)
    if ~isa(conns{c}, 'pconnections')
      error('rows_on_cluster:connectionsNotValid', ...
            'rows_on_cluster: the connections must come from pconnect (or be a cell array of them), got a %s.', ...
            class(conns{c}));
    end
    nfo = network_get_info(conns{c});
    for j = 1:numel(nfo)
      if ~nfo(j).local_machine && nfo(j).open
        servers(end + 1) = struct('conn', conns{c}(j), 'host', nfo(j).peername, 'net', c);
      end
    end
  end
  if isempty(servers)
    error('rows_on_cluster:noServers', ...
          'rows_on_cluster: the connections hold no open connection to a server.');
  end
end

% Each server still connected clears the data of the call once it is done
% with what it has been sent.
function let_go(servers)
  for i = 1:numel(servers)
    if connection_open(servers(i))
      try
        reval('clear __roc_f__ __roc_g__', servers(i).conn);
      catch
      end
    end
  end
end

% Only an open connection may be handed to the parallel package's
% functions: on a closed one select_sockets ends Octave.
function yes = connection_open(server)
  try
    yes = network_get_info(server.conn).open;
  catch
    yes = false;
  end
end

function [reduce, timeout] = read_options(args)
  reduce = [];
  timeout = 3600;
  if mod(numel(args), 2) ~= 0
    error('rows_on_cluster:badOption', 'rows_on_cluster: options come as name, value pairs.');
  end
  for a = 1:2:numel(args)
    name = args{a};
    value = args{a + 1};
    if ~ischar(name)
      error('rows_on_cluster:badOption', 'rows_on_cluster: an option name must be text, got a %s.', class(name));
    end
    switch lower(name)
      case 'reduce'
        if ~is_function_handle(value)
          error('rows_on_cluster:functionNotHandle', ...
                'rows_on_cluster: the reduce option must be a function handle, got a %s.', class(value));
        end
        reduce = value;
      case 'timeout'
        if ~(isnumeric(value) && isreal(value) && isscalar(value) && value > 0)
          error('rows_on_cluster:badOption', ...
                'rows_on_cluster: the timeout must be a positive number of seconds, got %s.', value_text(value));
        end
        timeout = double(value);
      otherwise
        error('rows_on_cluster:badOption', ...
              'rows_on_cluster: unknown option ''%s'' (known: reduce, timeout).', name);
    end
  end
end

% A server's error, raised here with its identifier and message.
function raise_server_error(host, id, message)
  if isempty(id)
    error('%s', message);
  end
  error(id, '%s', message);
end

% F and REDUCE in Octave's binary format, as bytes.
function data = binary_bytes(f, reduce)
  file = [tempname() '.rows_on_cluster'];
  cleanup = onCleanup(@() delete_quietly(file));
  save('-binary', file, 'f', 'reduce');
  fid = fopen(file, 'r');
  data = fread(fid, Inf, 'uint8=>uint8');
  fclose(fid);
end

function delete_quietly(file)
  if exist(file, 'file')
    delete(file);
  end
end

% An Octave expression that gives X back bit for bit (class, shape, every
% value, NaN payloads and signed zeros included), or '' where X is better
% sent as data.
function t = exact_text(x)
  t = '';
  if issparse(x) || ~isreal(x)
    return;
  end
  shape = sprintf('%d, %d', rows(x), columns(x));
  if isempty(x)
    t = sprintf('zeros(%s, ''%s'')', shape, class(x));
    if islogical(x)
      t = sprintf('false(%s)', shape);
    end
    return;
  end
  v = x(:);
  if isa(x, 'double') && all(v == fix(v) & abs(v) < 2^53) && ~any(v == 0 & 1 ./ v < 0)
    t = sprintf('reshape([%s], %s)', sprintf('%d ', v), shape);
  elseif isa(x, 'double') || isa(x, 'single')
    hex = num2hex(v);
    t = sprintf('reshape(hex2num([%s], ''%s''), %s)', sprintf('''%s'';', cellstr(hex){:}), class(x), shape);
  elseif islogical(x)
    t = sprintf('reshape(logical([%s]), %s)', sprintf('%d ', v), shape);
  elseif any(strcmp(class(x), {'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32'}))
    t = sprintf('reshape(%s([%s]), %s)', class(x), sprintf('%d ', double(v)), shape);
  end
end

function t = size_text(x)
  t = sprintf('%dx', size(x));
  t = t(1:end - 1);
end

function t = value_text(x)
  if isnumeric(x) && isscalar(x)
    t = sprintf('%.17g', x);
  else
    t = sprintf('a %s %s', size_text(x), class(x));
  end
end

%!error id=rows_on_cluster:notEnoughInputs rows_on_cluster(1, @(s) s, 1:3)
%!error id=rows_on_cluster:connectionsNotValid rows_on_cluster(1, @(s) s, 1:3, 1)
%!error id=rows_on_cluster:noServers rows_on_cluster({}, @(s) s, 1:3, 1)
%!error id=rows_on_cluster:connectionsNotValid rows_on_cluster({'node1'}, @(s) s, 1:3, 1)
