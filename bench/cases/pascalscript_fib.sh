# The script engine against the lua5.4 interpreter on the same program (fib).
TARGET=3.0
setup() { :; }
ours() { "$BENCH_BIN/pascalscript/bench_pascalscript" bench/pascalscript/scripts/fib.pas; }
baseline() { lua5.4 bench/pascalscript/scripts/fib.lua; }
