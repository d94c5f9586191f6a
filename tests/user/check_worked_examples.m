function check_worked_examples(names, where)
  % The worked examples of each named module, bit for bit, and that the
  % module called is the one in folder WHERE (when given).
  for k = 1:numel(names)
    name = names{k};
    if nargin > 1
      found = fileparts(which(name));
      if ~strcmp(canonical(found), canonical(where))
        error('check:wrongModule', '%s comes from %s, not from %s', name, found, where);
      end
    end
    switch name
      case 'sel_quot_avg'
        A = [3 3 1; 10 10 7; 7 7 10];
        B = [1 4 7; 2 5 8; 3 6 9];
        C = [10 10 10; 0 10 10; 10 10 10];
        M = logical([1 0 1; 0 1 0; 0 1 0]);
        [ma, mb] = sel_quot_avg(A, B, C, M);
        assert_bits(ma, 0.5249999999999999, 'sel_quot_avg ma');
        assert_bits(mb, 0.475, 'sel_quot_avg mb');
      case 'minhop_avglen'
        % Ring 1-2-3-4-1 with link weights 1, 2, 3, 4.
        W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
        G = sparse(W ~= 0);
        P = [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0];
        want = [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0];
        assert_bits(minhop_avglen(G, W, P, [1 2 3 4]), want, 'minhop_avglen ring');
        assert_bits(minhop_avglen(G, W, P, [4 3 2 1]), want, 'minhop_avglen ring, order reversed');
        P(1, 2) = 3;
        P(2, 1) = 3;
        want(1, 2) = 9;
        want(2, 1) = 9;
        assert_bits(minhop_avglen(G, W, P, [1 2 3 4]), want, 'minhop_avglen ring, P(1,2) = 3');
      case 'minhop_avglen_cost'
        % The same ring: sources 1, 2 and 3 visit 4, 4 and 1 prefixes (1-2,
        % 1-4, 1-2-3, 1-4-3; 2-3, 2-1, 2-1-4, 2-3-4; 3-4);
        % with the whole-number weights, each counts instead.
        W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
        G = sparse(W ~= 0);
        P = [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0];
        [prefixes, nfull] = minhop_avglen_cost(G, P, [1 2 3 4]);
        assert_bits([prefixes nfull], [9 0], 'minhop_avglen_cost ring');
        assert_bits(minhop_avglen_cost(G, W, P, [1 2 3 4]), 0, 'minhop_avglen_cost ring, W');
        P(1, 2) = 3;
        P(2, 1) = 3;
        assert_bits(minhop_avglen_cost(G, P, [1 2 3 4]), Inf, 'minhop_avglen_cost ring, P(1,2) = 3');
      case 'minhop_avglen_fast'
        % The same ring in both forms, W full and sparse.
        W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
        G = sparse(W ~= 0);
        P = [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0];
        want = [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0];
        assert_bits(minhop_avglen_fast(G, W, P, [1 2 3 4]), want, 'minhop_avglen_fast ring');
        assert_bits(minhop_avglen_fast(G, sparse(W), [3 1]), want([3 1], :), 'minhop_avglen_fast rows');
        [R, C] = minhop_avglen_fast(G, sparse(W), [1 3]);
        assert_bits(C, [1 1 2 1; 2 1 1 1], 'minhop_avglen_fast path counts');
      case 'greedy_hoplen'
        G = sparse([1 1 2], [2 3 4], 1, 4, 4);
        G = G + G';
        D = [0 2 2 3; 2 0 4 2; 2 4 0 1; 3 2 1 0];
        want = [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0];
        assert_bits(greedy_hoplen(G, D), want, 'greedy_hoplen');
      case 'greedy_routes'
        % Three nodes on a line, both rules, both forms.
        G = sparse([2 1 3 2], [1 2 2 3], 1, 3, 3);
        X = [0; -2; 3];
        [R, H] = greedy_routes(G, X, 'euclidean', 'targets', 1:3);
        assert_bits([R H], [0 2 7 0 1 2; 2 0 5 1 0 1; 7 5 0 2 1 0], 'greedy_routes');
        [R, H] = greedy_routes(G, X, 'euclidean', 'pairs', [1 3; 3 1], 'rule', 'progress');
        assert_bits([R H], [Inf Inf; 7 2], 'greedy_routes pairs progress');
      case 'hop_distances'
        % The 4-ring, and one way along a path 1 -> 2 -> 3.
        G = sparse([1 2 3 4], [2 3 4 1], 1, 4, 4);
        assert_bits(hop_distances(G + G'), [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0], 'hop_distances ring');
        assert_bits(hop_distances(sparse([2 3], [1 2], 1, 3, 3)), [0 1 2; Inf 0 1; Inf Inf 0], ...
                    'hop_distances path');
        assert_bits(hop_distances(G + G', [3 1]), [2 1 0 1; 0 1 2 1], 'hop_distances rows');
      case 'shortest_lengths'
        % The same ring, both outputs, and rows from a sparse W.
        W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
        G = sparse(W ~= 0);
        [D, H] = shortest_lengths(G, W);
        assert_bits(D, [0 1 3 4; 1 0 2 5; 3 2 0 3; 4 5 3 0], 'shortest_lengths ring D');
        assert_bits(H, [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0], 'shortest_lengths ring H');
        assert_bits(shortest_lengths(G, sparse(W), [3 1]), D([3 1], :), 'shortest_lengths rows');
      otherwise
        error('check:unknownModule', 'no worked example for %s', name);
    end
  end
end

function p = canonical(p)
  here = pwd();
  cd(p);
  p = pwd();
  cd(here);
end
