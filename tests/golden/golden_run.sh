#!/usr/bin/env bash
# Golden runs: zyntar94 with the stand-in's static translation plays a short
# game under the virtual clock from a key script (title, start, shots, hits,
# game over, a name into the high-score table, back to the title, Esc), once on
# each back end, with screenshots at fixed times and the sound recorded.
#  - every screenshot equals its checked-in golden picture (a difference picture
#    NAME-diff.png is written next to a failing one) and the other back end's;
#  - the two recordings are identical and not silent;
#  - zyntar.hi is in the save directory and holds the typed name;
#  - with a zyntar.cfg for no sound the same game records silence, and with one
#    for the speaker it records sound that differs from the digital one's;
#  - with a zyntar.cfg for the joystick, the same game played through a
#    virtual game controller (ZYNTAR_PAD) read through the BIOS joystick, on
#    both back ends, with the keys that move and fire disabled: its screenshots
#    equal their golden pictures (joy-*.png) and, from the start of the game to
#    the name, the pictures of the game played on the keys.
#
#   golden_run.sh ZYNTAR94_STANDIN STANDIN.EXE GOLDEN_DIR GOLDEN_TOOL WORK_DIR [update]
# With "update" the exec back end's screenshots become the golden pictures.
set -uo pipefail
zyntar94=$1 standin=$2 golden_dir=$3 tool=$4 work=$5 update=${6:-}
fail() { echo "FAIL: $*"; exit 1; }

# The golden game (keys, shots, names).
source "$(dirname "$0")/golden_script.sh"

# The joystick game: the same game through the controller (A fires and starts,
# the stick moves), while the Left arrow held from 6 s to 8 s must not move the
# ship; the name is typed on the keyboard, which still works there.
pad="1700:a,2200:a+,5000:leftx=32767,5300:leftx=0,9000:leftx=-32768,9200:leftx=0,16000:a-"
joy_keys="6000:14b+,8000:14b-,19500:1e,19800:2e,20100:12,20600:1c,23500:1"

# run NAME ENGINE [CFG_BYTES_IN_OCTAL_ESCAPES [KEYS [PAD]]]: one run in WORK/NAME.
run() {
    local dir=$work/$1
    rm -rf "$dir"
    mkdir -p "$dir/data"
    cp "$(dirname "$standin")"/*.voc "$dir/data/"
    cp "$standin" "$dir/data/ZYNTAR.EXE"
    [ -n "${3:-}" ] && printf "$3" > "$dir/data/zyntar.cfg"
    (cd "$dir" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual ZYNTAR_ENGINE=$2 \
        XDG_DATA_HOME="$dir/home" ZYNTAR_INPUT=${4:-$keys} ZYNTAR_PAD=${5:-} ZYNTAR_SHOT=$shots \
        ZYNTAR_WAV="$dir/sound.wav" ZYNTAR_QUIT_MS=40000 "$zyntar94" > out.txt 2> err.txt)
    local status=$?
    [ "$status" -eq 0 ] || fail "$1: exit status $status: $(cat "$dir/err.txt")"
    [ -s "$dir/err.txt" ] && fail "$1: unexpected messages: $(cat "$dir/err.txt")"
    grep -q "the stand-in game ended" "$dir/out.txt" || fail "$1: the game did not end through Esc: $(cat "$dir/out.txt")"
    local hi=$dir/home/VEXA/Zyntar94/zyntar.hi
    [ -f "$hi" ] || fail "$1: no zyntar.hi in the save directory"
    [ "$(head -c 4 "$hi")" = "ZHI1" ] || fail "$1: zyntar.hi does not start with its signature"
    grep -q "ACE " "$hi" || fail "$1: the name typed is not in zyntar.hi"
}

peak() { "$tool" peak "$work/$1/sound.wav"; }

# check PREFIX RUN...: the screenshots of each run equal the golden pictures
# PREFIX*.png and each other.
check() {
    local prefix=$1 first=$2 run s
    shift
    for run in "$@"; do
        for s in $names; do
            "$tool" compare "$work/$run/$s.bmp" "$golden_dir/$prefix$s.png" "$work/$run/$s-diff.png"
            case $? in
            0) ;;
            1) fail "$run: $s.bmp is not the golden picture $prefix$s.png (difference: $work/$run/$s-diff.png)" ;;
            *) fail "$run: cannot compare $s.bmp" ;;
            esac
            cmp -s "$work/$first/$s.bmp" "$work/$run/$s.bmp" || fail "$s.bmp differs between $first and $run"
        done
    done
    echo "ok: $(echo $names | wc -w) screenshots equal their golden pictures $prefix*.png in $*"
}

digital='\002\000\005\000\040\002\001\000\000\000\000\000'   # digital, IRQ 5, port 220h, DMA 1
# digital sound and the joystick, calibrated in setup at 0 (left), 255 (right)
# and 128 (centre): thresholds 64 and 192
joystick='\002\001\005\000\040\002\001\000\100\000\300\000'
run exec exec "$digital"
run static static "$digital"
run joy-exec exec "$joystick" "$joy_keys" "$pad"
run joy-static static "$joystick" "$joy_keys" "$pad"

if [ "$update" = "update" ]; then
    mkdir -p "$golden_dir"
    for s in $names; do
        "$tool" png "$work/exec/$s.bmp" "$golden_dir/$s.png" || fail "cannot write $s.png"
        "$tool" png "$work/joy-exec/$s.bmp" "$golden_dir/joy-$s.png" || fail "cannot write joy-$s.png"
    done
    echo "golden pictures written to $golden_dir"
fi

check "" exec static
check joy- joy-exec joy-static
# The controller plays the same game as the keys did, and the Left arrow held
# in between moved nothing: the same pictures from the start to the name.
for s in play1 play2 over name; do
    cmp -s "$work/exec/$s.bmp" "$work/joy-exec/$s.bmp" || fail "joy-$s.png differs from the game played on the keys"
done
echo "ok: the game through the controller is the one through the keys, which it disables"

cmp -s "$work/exec/sound.wav" "$work/static/sound.wav" || fail "the back ends recorded different sound"
cmp -s "$work/joy-exec/sound.wav" "$work/joy-static/sound.wav" ||
    fail "the back ends recorded different sound in the joystick game"
[ "$(peak exec)" -gt 1000 ] || fail "the recording is silent"
echo "ok: both back ends recorded the same sound (peak $(peak exec))"

# zyntar.cfg honoured: no sound at all; the speaker alone.
run nosound static '\000\000\000\000\000\000\000\000\000\000\000\000'
[ "$(peak nosound)" -eq 0 ] || fail "with no sound configured the recording has sound (peak $(peak nosound))"
run speaker static '\001\000\000\000\000\000\000\000\000\000\000\000'
[ "$(peak speaker)" -gt 1000 ] || fail "with the speaker configured the recording is silent"
cmp -s "$work/speaker/sound.wav" "$work/exec/sound.wav" && fail "the speaker and the digital sound recorded the same"
echo "ok: zyntar.cfg chooses no sound (silence) or the speaker (other sound than the digital effects)"
