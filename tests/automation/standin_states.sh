#!/usr/bin/env bash
# Saved states on the stand-in with the virtual clock: a state saved at 2000 ms
# and loaded at 3000 ms in the same run, and one loaded by a fresh run, go on
# exactly as the run that never loaded one (the same pictures, the same sound
# from the saved moment on); a damaged state is refused and the run goes on
# untouched.
#
#   standin_states.sh ZYNTAR94 STANDIN.EXE [ZYNTAR94_STANDIN]
# (the game's voice files lie beside STANDIN.EXE; ZYNTAR94_STANDIN, the build
# with the stand-in's static translation, also resumes the state when given)
set -uo pipefail
. "$(dirname "$0")/standin_work.sh" "$1" "$2" zyntar_states
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZYNTAR_CLOCK=virtual
unset ZYNTAR_INPUT ZYNTAR_SHOT ZYNTAR_QUIT_MS ZYNTAR_RECORD ZYNTAR_ENGINE ZYNTAR_WAV
unset ZYNTAR_STATE_SAVE_MS ZYNTAR_STATE_LOAD_MS
# Start a game, then move and fire on both sides of the saved moment.
export ZYNTAR_INPUT=500:39,1500:14b+,1900:14b-,2100:39,2300:14d+,2700:14d-,2900:39,3100:36,3400:39,3600:39
export ZYNTAR_QUIT_MS=4000
slot_of() { echo "$1/VEXA/Zyntar94/states/slot0.state"; }  # SDL's per-user path under XDG_DATA_HOME

# The reference: no state saved or loaded.
XDG_DATA_HOME="$work/xa" ZYNTAR_WAV=a.wav ZYNTAR_SHOT=1200:a_early.bmp,3500:a_end.bmp ./zyntar94 > a.out 2> a.err \
    || fail "reference run: $(cat a.err)"
[ -s a.err ] && fail "reference run: unexpected messages: $(cat a.err)"
cmp -s a_early.bmp a_end.bmp && fail "the pictures at 1200 and 3500 ms agree: the test shows nothing"

# Tail of a WAV file from sample S on (44-byte header).
wav_samples() { echo $(( ($(stat -c %s "$1") - 44) / 2 )); }
same_tail() {  # same_tail A B FROM_SAMPLE_IN_A: B's last samples equal A's from FROM on
    local na nb from=$3
    na=$(wav_samples "$1") nb=$(wav_samples "$2")
    cmp -s -i $((44 + 2 * from)):$((44 + 2 * (from + nb - na))) "$1" "$2"
}

# Saved at 2000 ms, loaded at 3000 ms: from there the run plays 2000 ms to 4000
# ms once more, as the reference did.
XDG_DATA_HOME="$work/xb" ZYNTAR_WAV=b.wav ZYNTAR_SHOT=3500:b_end.bmp \
    ZYNTAR_STATE_SAVE_MS=2000 ZYNTAR_STATE_LOAD_MS=3000 ./zyntar94 > b.out 2> b.err || fail "save and load: $(cat b.err)"
[ -s b.err ] && fail "save and load: unexpected messages: $(cat b.err)"
grep -qx "zyntar94: state saved to $(slot_of "$work/xb")" b.out || fail "no save line: $(cat b.out)"
grep -qx "zyntar94: state loaded from $(slot_of "$work/xb")" b.out || fail "no load line: $(cat b.out)"
cmp -s a_end.bmp b_end.bmp || fail "the picture at 3500 ms after the load differs from the reference"
# The recording holds 2000-3000 ms twice: 1000 ms of samples more than the reference.
extra=$(( $(wav_samples b.wav) - $(wav_samples a.wav) ))
[ "$extra" -ge 44090 ] && [ "$extra" -le 44110 ] || fail "b.wav has $extra samples more than a.wav, not 1000 ms"
same_tail a.wav b.wav $((2001 * 441 / 10)) || fail "the sound after the load differs from the reference"
size=$(stat -c %s "$(slot_of "$work/xb")")
echo "ok: saved at 2000 ms, loaded at 3000 ms, the same picture and sound afterwards (state file $size bytes)"

# A fresh run loads that state at 100 ms and goes on from 2000 ms.
mkdir -p "$(dirname "$(slot_of "$work/xc")")"
cp "$(slot_of "$work/xb")" "$(slot_of "$work/xc")"
XDG_DATA_HOME="$work/xc" ZYNTAR_WAV=c.wav ZYNTAR_SHOT=3500:c_end.bmp ZYNTAR_STATE_LOAD_MS=100 ./zyntar94 > c.out 2> c.err \
    || fail "fresh load: $(cat c.err)"
[ -s c.err ] && fail "fresh load: unexpected messages: $(cat c.err)"
grep -q "state loaded from" c.out || fail "the fresh run loaded nothing"
cmp -s a_end.bmp c_end.bmp || fail "the picture at 3500 ms of the fresh run differs from the reference"
same_tail a.wav c.wav $((2001 * 441 / 10)) || fail "the fresh run's sound after the load differs from the reference"
echo "ok: a fresh run goes on from the saved state"

# The static translation of the stand-in resumes the executor's state alike.
if [ -n "${3:-}" ]; then
    rm -f c_end.bmp
    XDG_DATA_HOME="$work/xc" ZYNTAR_SHOT=3500:c_end.bmp ZYNTAR_STATE_LOAD_MS=100 "$3" > c.out 2> c.err \
        || fail "static translation: $(cat c.err)"
    grep -q "state loaded from" c.out || fail "the static translation loaded nothing: $(cat c.out c.err)"
    cmp -s a_end.bmp c_end.bmp || fail "the picture at 3500 ms of the static translation differs from the reference"
    echo "ok: the static translation goes on from the executor's state"
fi

# Damaged states are refused with one line; the run goes on as if none was asked for.
for damage in flip cut; do
    mkdir -p "$(dirname "$(slot_of "$work/x$damage")")"
    s=$(slot_of "$work/x$damage")
    cp "$(slot_of "$work/xb")" "$s"
    if [ $damage = flip ]; then
        printf '\xff' | dd of="$s" bs=1 seek=300000 conv=notrunc status=none
        want="damaged (checksum)"
    else
        truncate -s -1 "$s"
        want="damaged (cut short)"
    fi
    XDG_DATA_HOME="$work/x$damage" ZYNTAR_SHOT=1200:d_early.bmp,3500:d_end.bmp ZYNTAR_STATE_LOAD_MS=100 \
        ./zyntar94 > d.out 2> d.err || fail "$damage: exit status $?: $(cat d.err)"
    [ "$(wc -l < d.err)" -eq 1 ] && grep -q "^zyntar94: state not loaded: .*$want" d.err \
        || fail "$damage: not the one line expected: $(cat d.err)"
    cmp -s a_early.bmp d_early.bmp && cmp -s a_end.bmp d_end.bmp || fail "$damage: the refused load changed the run"
done
echo "ok: a flipped byte and a cut file are refused, the run untouched"
