#!/usr/bin/env bash
# Remakes the larger seeds of the text-import fuzzer in seeds/ from files that real tools
# write: the sqlite3 shell's CSV and tab exports (quoted line breaks, quotes, empty values,
# long values), a spreadsheet-style UTF-8 file with a byte-order mark and semicolons, and
# UTF-16 and Windows-1252 conversions of them made with iconv. Each seed starts with the
# fuzzer's four choice bytes (encoding, delimiter, block size, names on the first line).
set -euo pipefail
cd "$(dirname "$0")"
seeds=seeds
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seed NAME ENCODING DELIMITER BLOCK NAMES FILE: the choice bytes as the fuzzer reads them.
# ENCODING 0 UTF-8, 1 UTF-16LE, 2 UTF-16BE, 3 Windows-1252; DELIMITER 0 ',', 1 ';', 2 tab,
# 3 '|'; BLOCK is the block size less one (0-96).
seed() {
    printf "\\x$(printf %02x "$2")\\x$(printf %02x "$3")\\x$(printf %02x "$4")\\x$(printf %02x "$5")" \
        >"$seeds/$1"
    cat "$6" >>"$seeds/$1"
}

db="$work/sample.db"
sqlite3 "$db" <<'SQL'
create table orders(id integer primary key, customer text, note text, amount real, shipped text);
insert into orders values
  (1, 'Müller & Söhne', 'first line' || char(13, 10) || 'second line', 1234.5, '2019-07-01'),
  (2, 'O''Brien, Ltd.', 'said "hello", then left', 0.1, null),
  (3, '東京商事', '', -7, '2020-02-29 13:45:00'),
  (4, 'Ünïcödé 😀', 'tab' || char(9) || 'inside', 1e-300, 'x''0A0B'''),
  (5, '  padded  ', 'ends with a line break' || char(10), 3000000000, '007');
with recursive n(i) as (select 6 union all select i + 1 from n where i < 400)
insert into orders select i, 'customer ' || i, printf('%.*c', i % 90, 'n'), i * 1.25,
  date('2020-01-01', '+' || i || ' days') from n;
-- A value longer than a block of 0x10000 bytes, with line breaks inside it.
insert into orders values(401, 'long', replace(printf('%.70000c', 'x'), 'xxxxxxxxxx',
  'line ' || char(10) || 'wrap'), 0, null);
SQL

sqlite3 -csv -header "$db" 'select * from orders' >"$work/orders.csv"
sqlite3 -csv -header "$db" 'select * from orders where id <= 60' >"$work/orders-short.csv"
sqlite3 -separator $'\t' -header "$db" \
    'select id, customer, amount, shipped from orders where id <= 200' >"$work/orders.tsv"

# A spreadsheet's "CSV UTF-8" with semicolons, decimal commas and CR LF line ends.
{
    printf '\xEF\xBB\xBF'
    printf 'Artikel;Menge;Preis;Datum\r\n'
    for i in $(seq 1 150); do
        printf '"Schraube M%d";%d;%d,%02d;%02d.%02d.2021\r\n' "$i" $((i * 3)) $((i / 7)) $((i % 100)) \
            $((i % 28 + 1)) $((i % 12 + 1))
    done
    printf '"Größe ""XL""; blau";1;19,99;01.01.2022\r\n'
} >"$work/excel.csv"

{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE "$work/orders-short.csv"; } >"$work/orders-utf16le.csv"
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE "$work/orders.tsv"; } >"$work/orders-utf16be.tsv"
iconv -f UTF-8 -t WINDOWS-1252 <(sed 1d "$work/excel.csv" | tr ';' '|') >"$work/excel-1252.txt"

seed shell_csv_long_values 0 0 96 1 "$work/orders.csv"
seed shell_csv_small_blocks 0 0 6 1 "$work/orders-short.csv"
seed shell_tsv 0 2 40 1 "$work/orders.tsv"
seed excel_utf8_bom_semicolon 0 1 12 1 "$work/excel.csv"
seed utf16le_bom_csv 1 0 30 1 "$work/orders-utf16le.csv"
seed utf16be_bom_tsv 2 2 2 0 "$work/orders-utf16be.tsv"
seed cp1252_pipe 3 3 50 0 "$work/excel-1252.txt"
