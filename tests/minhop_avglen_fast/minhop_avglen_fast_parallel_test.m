function minhop_avglen_fast_parallel_test()
end
