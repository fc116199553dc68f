# The script engine against the lua5.4 interpreter on the same program (loop).
TARGET=3.0
setup() { :; }
ours() { "$BENCH_BIN/pascalscript/bench_pascalscript" bench/pascalscript/scripts/loop.pas; }
baseline() { lua5.4 bench/pascalscript/scripts/loop.lua; }
