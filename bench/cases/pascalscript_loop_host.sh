# The loop program through the Pascal database host (vocabulary, object checks, poll) against
# the lua5.4 interpreter. Ours is the host's run from compiling to the end (the bench program
# reports it); loading the application's libraries is not part of it.
TARGET=3.0
setup() { :; }
ours() { QT_QPA_PLATFORM=offscreen "$BENCH_BIN/pascalscript/bench_pasdb" script bench/pascalscript/scripts/loop.pas; }
baseline() { lua5.4 bench/pascalscript/scripts/loop.lua; }
