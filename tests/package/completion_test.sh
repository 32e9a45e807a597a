#!/usr/bin/env bash
# The bash completion: subcommands, the options of each, the values of -f,
# -F, -m, --translate, --code-table and --encrypt, files and directories.
# Every option it offers is in the manual page, and every record form it
# offers is a word the engine takes.
set -uo pipefail
source_dir=$1
zolt=$2
source "$source_dir/completion/zolt"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/out dir" "$scratch/archives"
touch "$scratch/archives/payroll.zlt" "$scratch/archives/payments.zlt" "$scratch/cp500.tab"
cd "$scratch"

# Completes a command line as bash would (words split at blanks and at '='),
# the cursor at its end; prints the candidates sorted, one line.
candidates()
{
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  read -ra COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zolt 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# line | expected candidates (exact)
exact_cases=(
  "zolt x archives/pay|archives/payments.zlt archives/payroll.zlt"
  "zolt x archives/payroll.zlt --translate |a/e e/a none"
  "zolt x archives/payroll.zlt --translate=|a/e e/a none"
  "zolt x archives/payroll.zlt -f dtaus_t|dtaus_t dtaus_t_ae dtaus_t_ea0 dtaus_t_ea1 dtaus_td dtaus_td_ae dtaus_td_ea0 dtaus_td_ea1"
  "zolt x archives/payroll.zlt -f fi|fix:"
  "zolt x archives/payroll.zlt --code-table c|cp273 cp37 cp500.tab"
  "zolt x archives/payroll.zlt -d o|out dir"
  "zolt x archives/payroll.zlt -d a|archives"
  "zolt x archives/payroll.zlt -o -|-"
  "zolt help |request"
  "zolt help request |"
  "zolt t archives/payroll.zlt -|--key-exit --key-parm --log --password-file -j -p"
  "zolt l archives/payroll.zlt -|--json --key-exit --key-parm --log --password-file -j -p"
  "zolt t archives/payroll.zlt -j |0 1 2 4 8"
  "zolt x archives/payroll.zlt --key-parm |"
  "zolt deco,zoltf=a.zlt |"
  "zolt c new.zlt archives/payroll.zlt -m |adc cx7 cx8 dc8 ndc vr8"
  "zolt c new.zlt cp500.tab --encrypt |aes zolt"
  "zolt c new.zlt cp500.tab -F asn1|asn1 asn1_blk: asn1_stream"
  "zolt c new.zlt cp500.tab -F und|undefined undefined:"
  "zolt c new.zlt cp500.tab --comment |"
)
for case in "${exact_cases[@]}"; do
  line=${case%%|*}
  expected=${case#*|}
  got=$(candidates "$line")
  [ "$got" = "$expected" ] || fail "'$line': got '$got', expected '$expected'"
done

# line | candidates that must be among those offered
contains_cases=(
  "zolt |x l t c run help --log --version --help"
  "zolt x archives/payroll.zlt -|-d -o -f --translate --code-table -n -q -v -p --password-file --key-exit --key-parm"
  "zolt --log run.log x archives/payroll.zlt -|-d -o -f"
  "zolt x archives/payroll.zlt -f |text fix: var_2b var_4b var_ascii undefined dtaus_d asn1 asn1_blk asn1_stream"
  "zolt c new.zlt archives/payroll.zlt -|-m --ebcdic --ascii -F --translate --code-table --encrypt -p --password-file --comment -a --nopath -q -v"
  "zolt c new.zlt archives/p|archives/payments.zlt archives/payroll.zlt"
  "zolt c new.zlt cp500.tab -F |text fix: undefined var_2b var_ebcdic var_4b_in dtaus_t eaf asn1_blk:"
)
for case in "${contains_cases[@]}"; do
  line=${case%%|*}
  got=" $(candidates "$line") "
  for want in ${case#*|}; do
    [[ $got == *" $want "* ]] || fail "'$line': '$want' not offered (got '$got')"
  done
done
[[ " $(candidates 'zolt t archives/payroll.zlt -') " == *" -d "* ]] && fail "'zolt t' offers -d"

# Every option offered is documented in the manual page.
for option in $_zolt_x_options $_zolt_l_options $_zolt_t_options $_zolt_c_options --log --version --help; do
  grep -qF -- "${option//-/\\-}" "$source_dir/doc/zolt.1" || fail "option $option not in the manual page"
done

# Every record form offered is a word of the engine: a request with it stops
# at the missing archive (31), not at the value (90).
for form in $_zolt_record_forms; do
  [ "$form" = fix: ] && form="fix,orecsize=80"
  log=$("$zolt" "deco,zoltf=$scratch/missing.zlt,zolto=x,orecf=$form" 2>&1)
  grep -q "zolt: return code 31$" <<<"$log" || fail "record form $form: $(tail -n 1 <<<"$log")"
done

# Every input form offered is a word of the engine: a compress request with
# it stops at the missing input (an input's error), not at the value (90).
for form in $_zolt_input_forms; do
  case $form in
    fix:) form="fix,inrecsize=80" ;;
    undefined:) form="undefined,inrecsize=80" ;;
    asn1_blk:) form="asn1_blk,inblocksize=64" ;;
  esac
  log=$("$zolt" "compress,zoltin=$scratch/missing.txt,zoltf=$scratch/new.zlt,inrecformat=$form" 2>&1)
  grep -q "zolt: return code -285212670$" <<<"$log" || fail "input form $form: $(tail -n 1 <<<"$log")"
done

[ "$failures" -eq 0 ] || exit 1
echo "completion OK"
