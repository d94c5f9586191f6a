function minhop_avglen_fast_octave_test()
end
