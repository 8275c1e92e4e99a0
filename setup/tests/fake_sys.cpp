// The scripted machine under the program logic: keys and joystick readings
// come from the session's scripts, the text page is an array, files are the
// host files of the session directory, and the end of the program returns
// to the test through longjmp.
#include "session.h"
#include "setup.h"
#include "sys.h"

#include <gtest/gtest.h>

#include <setjmp.h>
#include <string.h>
#include <unistd.h>

namespace {

uint8_t fake_page[0x10000];
std::vector<script_step> fake_keys, fake_joystick;
size_t fake_key_pos, fake_joystick_pos;
session_log fake_log;
jmp_buf fake_end;

void fake_blank_page()
{
    for (int i = 0; i < 4000; i += 2) {
        fake_page[i] = ' ';
        fake_page[i + 1] = 0x07;
    }
}

} // namespace

void sys_start() {}

void sys_page_poke(uint16_t offset, uint8_t value)
{
    fake_page[offset] = value;
}

uint16_t sys_read_key()
{
    const script_step *s = take_step(fake_log, fake_keys, fake_key_pos, fake_page, "key");
    if (s == nullptr)
        longjmp(fake_end, session_stopped + 1);
    fake_key_pos++;
    return s->key;
}

// Keys wait for the joystick: a key is there only once every scripted
// joystick reading has been taken.
uint16_t sys_poll_key()
{
    if (fake_joystick_pos < fake_joystick.size() || fake_key_pos >= fake_keys.size())
        return sys_no_key;
    return sys_read_key();
}

void sys_set_cursor(uint16_t cx)
{
    char buf[32];
    snprintf(buf, sizeof buf, "cursor %04X", cx);
    log_event(fake_log, buf);
}

uint16_t sys_joystick(uint16_t dx)
{
    const script_step *s =
        take_step(fake_log, fake_joystick, fake_joystick_pos, fake_page, "joystick");
    if (s == nullptr)
        longjmp(fake_end, session_stopped + 1);
    if (dx == 0)
        return 0xFF00 | s->buttons;
    fake_joystick_pos++;
    return s->x;
}

void sys_clear_screen()
{
    fake_blank_page();
    log_event(fake_log, "clear");
}

void sys_write_out(const char *text, uint16_t length)
{
    log_out(fake_log, text, length);
}

void sys_exit(int code)
{
    longjmp(fake_end, code + 1);
}

session_result run_logic(const session &s)
{
    session_result result;
    std::string dir = make_session_dir(s.files);
    fake_keys = parse_keys(s.keys);
    fake_joystick = parse_joystick(s.joystick);
    fake_key_pos = fake_joystick_pos = 0;
    fake_log = session_log();
    memset(fake_page, 0, sizeof fake_page);
    fake_blank_page();
    char old_dir[4096];
    if (getcwd(old_dir, sizeof old_dir) == nullptr || chdir(dir.c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << dir;
        return result;
    }
    int jumped = setjmp(fake_end);
    if (jumped == 0)
        setup_main();
    result.exit_code = jumped - 1;
    if (chdir(old_dir) != 0)
        ADD_FAILURE() << "cannot return to " << old_dir;
    log_finish(fake_log, result, fake_page, dir);
    remove_dir(dir);
    return result;
}

const uint8_t *fake_page_bytes()
{
    return fake_page;
}
