# The typing of action_update_typing with the caret at the start of the line in the middle of
# the 5 MB script: the text after the caret moves with every key.
source bench/cases/action_update_typing.sh
WHERE=middle
keys_on="$BENCH_DATA/action_update_${WHERE}_on.keys"
keys_off="$BENCH_DATA/action_update_${WHERE}_off.keys"
