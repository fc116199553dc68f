# A Lua script on the Scripting page printing 100,000 lines of 40 characters, run as Execute
# runs it (the output painted on the host's polls), against the same script printing 10,000
# lines. Both sides are the run alone, inside the same program (the window made first). The
# ratio shows how the output grows with its length: 10 for linear, well above for quadratic.
TARGET=12

ours() { "$BENCH_BIN/script_print/bench_script_print" 100000; }

baseline() { "$BENCH_BIN/script_print/bench_script_print" 10000; }
setup() { :; }
