# The loop program through the Pascal database host (vocabulary, object checks, poll) against
# the lua5.4 interpreter. Both sides are whole processes (ours loads the program's libraries
# and compiles the host's vocabulary first; it prints the script run's own time for reference).
TARGET=3.0
setup() { :; }
ours() { QT_QPA_PLATFORM=offscreen "$BENCH_BIN/pascalscript/bench_pasdb" script bench/pascalscript/scripts/loop.pas; }
baseline() { lua5.4 bench/pascalscript/scripts/loop.lua; }
