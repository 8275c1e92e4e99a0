# Sourced by the stand-in's automation tests: a fresh folder with zyntar94 and
# the stand-in as ZYNTAR.EXE in data/ (its voice files beside it), entered, and
# removed at the end; fail prints the reason and ends the test.
#   . standin_work.sh ZYNTAR94 STANDIN.EXE PREFIX
zyntar94=$1 standin=$2
work=$(mktemp -d "/tmp/$3_XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$work/data"
cp "$zyntar94" "$work/zyntar94"
cp "$(dirname "$standin")"/*.voc "$work/data/"
cp "$standin" "$work/data/ZYNTAR.EXE"
cd "$work"
