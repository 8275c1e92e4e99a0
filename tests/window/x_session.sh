# Sourced by the tests that start zyntar94 in a real window. Needs work (a
# scratch folder) and fail (reports and exits).
#
# x_session_start: an X server (Xvfb, 1280 x 1024) on a display of its own
# choosing, and the openbox window manager, as on a desktop: full screen is a
# request to it. It binds no keys of its own (Debian's default configuration
# takes Print Screen). Sets DISPLAY.
# x_session_end: ends the program (pid in game), the window manager and the
# X server, and removes work.
x_session_start() {
    exec 5> "$work/display"
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=:$(head -n1 "$work/display")
    cat > "$work/openbox.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard></keyboard><mouse></mouse></openbox_config>
XML
    openbox --sm-disable --config-file "$work/openbox.xml" > "$work/wm.log" 2>&1 &
    wm=$!
    for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break; sleep 0.1; done
}

x_session_end() {
    [ -n "${game:-}" ] && kill "$game" 2> /dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2> /dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2> /dev/null
    rm -rf "$work"
}
