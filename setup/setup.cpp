/*
 * Runs the setup dialogue: the configuration is loaded, changed through menu screens, and written
 * back if the user agrees. Drawing goes cell by cell through sys_page_poke, keys come through
 * rt_read_key, and calibration polls keys and joystick in turn. The screens share config_record,
 * which must be loaded before any of them edits it, as a screen sets some of its fields and leaves
 * the rest. Nothing reaches the disk until save_config runs after the menu has ended.
 */
#include "setup.h"
#include "rt.h"
#include "sys.h"

// The file's record is read into this object and written from it as raw bytes, so it must match
// rt_record_size and keep its field layout.
setup_config config_record;

namespace {

enum { black = 0, blue = 1, cyan = 3, red = 4, light_grey = 7 };
// The arrow values are scan codes, compared after the leading 0 of an extended key has been read
// away; the others are character codes.
enum { key_enter = 13, key_esc = 27, key_space = 32, key_up = 72, key_down = 80 };
enum { menu_rows = 8, menu_exit_row = 5, menu_column = 30 };
// A pressed button clears its bit in the high half of the byte, so any value other than F0h means
// a button is down.
enum { buttons_released = 0xF0 };

const char config_name[] = "zyntar.cfg";

const char banner_line1[] = "               ZYNTAR94 V2.1 SETUP  BY THE ZYNTAR94 CREW  ";
const char banner_line2[] = "              CODE, PICTURES AND SOUND BY THE ZYNTAR94 CREW";
static_assert(sizeof banner_line1 - 1 == 58, "banner line 1 is 58 characters");
static_assert(sizeof banner_line2 - 1 == 59, "banner line 2 is 59 characters");

// Drawn from column 3, 76 characters end at column 78, just inside the right border of the box,
// which is column 79.
const char viewer_prompt[] =
    "                  PRESS SPACE FOR MORE OR ESC TO TERMINATE....              ";
static_assert(sizeof viewer_prompt - 1 == 76, "the prompt fills the viewer box");

struct menu_row {
    const char *text;
    const char *file; // text shown by the viewer, if any
};

// Rows without a file are told apart by their number in main_menu, so moving a row means changing
// the numbers there and menu_exit_row too. Enter on a blank row just redraws the screen.
const menu_row menu[menu_rows] = {
    {"     READ ME       ", "readm.txt"}, {"                   ", nullptr},
    {"   SOUND SETUP     ", nullptr},     {"  SETUP JOYSTICK   ", nullptr},
    {"   EXIT SETUP      ", nullptr},     {"                   ", nullptr},
    {"   HOW TO PLAY     ", "instr.txt"}, {"   SOUNDCARDS...   ", "sound.txt"},
};

const char ten_spaces[] = "          ";

void draw_main_screen()
{
    draw_box(1, 1, 80, 25, light_grey, blue);
    draw_box(3, 2, 78, 5, red, light_grey);
    put_text(5, 3, red, light_grey, banner_line1);
    put_text(5, 4, red, light_grey, banner_line2);
}

void draw_menu(int selection)
{
    for (int row = 1; row <= menu_rows; row++) {
        int background = row == selection ? cyan : light_grey;
        put_text(menu_column, 6 + row, background, blue, menu[row - 1].text);
    }
}

// Waits for one of the characters in keys; every other key is ignored.
uint8_t wait_for(const char *keys)
{
    for (;;) {
        uint8_t c = rt_read_key();
        for (const char *k = keys; *k != 0; k++)
            if (c == (uint8_t)*k)
                return c;
    }
}

void fill_box_cells(int x1, int y1, int x2, int y2, uint16_t byte_offset, uint8_t value)
{
    // A cell takes two bytes, the character at byte_offset 0 and its attribute at 1, and a row
    // takes 160. Coordinates count from 1, so column 80 of row 25 is at 24 * 160 + 158 = 3998.
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            sys_page_poke((uint16_t)((y - 1) * 160 + (x - 1) * 2 + byte_offset), value);
}

void draw_viewer_box()
{
    draw_box(2, 11, 79, 25, blue, cyan);
}

// Shows the prompt and waits for space or Esc; true on Esc.
bool viewer_prompt_escaped()
{
    put_text(3, 24, red, light_grey, viewer_prompt);
    return wait_for(" \x1b") == key_esc;
}

void sound_text(int row, const char *text)
{
    put_text(5, row, cyan, black, text);
}

// Esc leaves a calibration (with no joystick attached nothing else would);
// other keys pressed meanwhile are dropped.
bool escape_pressed()
{
    // All waiting keys are drained up to an Esc, so old key presses do not pile up during a long
    // calibration.
    for (uint16_t key = sys_poll_key(); key != sys_no_key; key = sys_poll_key())
        if ((key & 0xFF) == key_esc)
            return true;
    return false;
}

// One calibration point: the X position of the first reading with a button
// pressed, then wait until every button is released again. False when Esc
// left the calibration.
bool calibration_point(uint16_t *point)
{
    uint8_t buttons;
    uint16_t x;
    do {
        if (escape_pressed())
            return false;
        read_joystick(&buttons, &x);
    } while (buttons == buttons_released);
    *point = x;
    // Without the wait for release, one long press would also be taken as the next point.
    // Positions read meanwhile go to a separate variable, which keeps the stored point as it was
    // at the press.
    uint16_t ignored;
    do {
        if (escape_pressed())
            return false;
        read_joystick(&buttons, &ignored);
    } while (buttons != buttons_released);
    return true;
}

} // namespace

void put_text_n(int x, int y, int background, int foreground, const char *text, unsigned length)
{
    uint16_t offset = (uint16_t)((y - 1) * 160 + (x - 1) * 2);
    // The background sits in the high four bits and the foreground in the low four: red under
    // light grey is 4 * 16 + 7 = 47h.
    uint8_t attribute = (uint8_t)(background * 16 + foreground);
    for (unsigned i = 0; i < length; i++)
        sys_page_poke((uint16_t)(offset + i * 2 + 1), attribute);
    for (unsigned i = 0; i < length; i++)
        sys_page_poke((uint16_t)(offset + i * 2), (uint8_t)text[i]);
}

void put_text(int x, int y, int background, int foreground, const char *text)
{
    put_text_n(x, y, background, foreground, text, rt_strlen(text));
}

void draw_box(int x1, int y1, int x2, int y2, int background, int foreground)
{
    // The whole area is first filled with the shade character B1h, then the inside is blanked,
    // which leaves a border one cell wide. Both passes set attributes before characters.
    uint8_t attribute = (uint8_t)(background * 16 + foreground);
    fill_box_cells(x1, y1, x2, y2, 1, attribute);
    fill_box_cells(x1, y1, x2, y2, 0, 0xB1);
    fill_box_cells(x1 + 1, y1 + 1, x2 - 1, y2 - 1, 1, attribute);
    fill_box_cells(x1 + 1, y1 + 1, x2 - 1, y2 - 1, 0, ' ');
}

void set_cursor(int kind)
{
    if (kind == 0)
        sys_set_cursor(0x1000);
    else if (kind == 1)
        sys_set_cursor(0x0004);
}

void show_text_file(const char *name)
{
    draw_viewer_box();
    rt_text_open(name);
    bool missing = !rt_text_is_open();
    if (missing) {
        put_text(3, 12, blue, light_grey, "FILE NOT FOUND: ");
        put_text(19, 12, blue, light_grey, name);
    }
    // Counting from 1 and stepping before each line puts the first line (n = 2) on row 13 and
    // leaves row 12 to the message about a missing file. The first page thus holds nine lines, up
    // to n = 10 on row 21; later pages hold ten, starting on row 12.
    uint16_t n = 1;
    char line[rt_line_max];
    for (;;) {
        n++;
        unsigned length = rt_text_read_line(line);
        put_text_n(3, (uint16_t)(n - 1) % 10 + 12, blue, light_grey, line, length);
        // A missing file reads as endless empty lines and does not report its end, so the viewer
        // keeps paging until Esc is pressed at this prompt.
        if (n % 10 == 0) {
            if (viewer_prompt_escaped()) {
                rt_text_close();
                return;
            }
            draw_viewer_box();
        }
        // The end is tested after drawing, so an empty file still shows one blank line. A text
        // that ends exactly with a page gives an empty box and a second prompt.
        if (rt_text_eof())
            break;
    }
    // Space and Esc both close the viewer here, so the result is not needed.
    viewer_prompt_escaped();
    rt_text_close();
}

void main_menu()
{
    load_config();
    draw_main_screen();
    int selection = 1;
    for (;;) {
        draw_menu(selection);
        uint8_t key = rt_read_key();
        if (key == 0)
            key = rt_read_key();
        // Esc becomes Enter on the exit row, so it leaves by the same path as choosing EXIT SETUP.
        if (key == key_esc) {
            key = key_enter;
            selection = menu_exit_row;
        } else if (key == key_up) {
            if (selection > 1)
                selection--;
        } else if (key == key_down) {
            if (selection < menu_rows)
                selection++;
        }
        if (key != key_enter)
            continue;
        if (menu[selection - 1].file != nullptr)
            show_text_file(menu[selection - 1].file);
        else if (selection == 3)
            choose_sound();
        else if (selection == 4)
            setup_joystick();
        // The screens draw over the menu, so the background is restored before the next draw_menu.
        draw_main_screen();
        if (selection == menu_exit_row)
            return;
    }
}

void load_config()
{
    // The program cannot start without its configuration: if zyntar.cfg is missing,
    // rt_record_reset ends it with run-time error 2.
    rt_record_reset(config_name);
    rt_record_read(&config_record);
    rt_record_close();
}

void choose_sound()
{
    static const uint16_t irqs[] = {3, 5, 7, 10};
    static const uint16_t ports[] = {0x220, 0x240, 0x330};

    draw_box(3, 10, 20, 24, cyan, black);
    sound_text(12, "CHOOSE 1-3:");
    sound_text(14, "1: NO SOUND");
    sound_text(15, "2: SPEAKER");
    sound_text(16, "3: DIGITAL");
    uint8_t c = wait_for("123");
    if (c != '3') {
        // The answer maps to a device number counted from 0: '1' gives 0 and '2' gives 1. The
        // other sound fields are cleared so that no settings of an earlier digital choice remain.
        config_record.sound_device = (uint8_t)(c - '1');
        config_record.sound_irq = 0;
        config_record.sound_port = 0;
        config_record.sound_dma = 0;
        return;
    }
    config_record.sound_device = 2;
    sound_text(18, "1:INT 3");
    sound_text(19, "2:INT 5");
    sound_text(20, "3:INT 7");
    sound_text(21, "4:INT 10");
    // The answer indexes the table directly: '4' - '1' = 3 picks 10. The table must keep the order
    // of the lines on the screen, and wait_for keeps the index in range.
    config_record.sound_irq = irqs[wait_for("1234") - '1'];
    sound_text(18, "1:PORT 220");
    sound_text(19, "2:PORT 240");
    sound_text(20, "3:PORT 330");
    // There are three ports but four interrupts, so the fourth line is blanked. The padding in the
    // DMA line below likewise covers the ten characters of "1:PORT 220".
    sound_text(21, ten_spaces);
    config_record.sound_port = ports[wait_for("123") - '1'];
    sound_text(18, "1:DMA 1   ");
    sound_text(19, ten_spaces);
    sound_text(20, ten_spaces);
    sound_text(21, ten_spaces);
    if (wait_for("12") == '1')
        config_record.sound_dma = 1;
}

void read_joystick(uint8_t *buttons, uint16_t *x)
{
    *buttons = (uint8_t)sys_joystick(0);
    *x = sys_joystick(1);
}

void setup_joystick()
{
    draw_box(3, 10, 65, 16, cyan, black);
    sound_text(12, "USE JOYSTICK ? (KEYS WILL BE DISABLED !)");
    if (wait_for("yn") == 'n') {
        config_record.joystick_on = 0;
        return;
    }
    sound_text(12, "MOVE THE JOYSTICK TO THE LEFTMOST POSITION AN PRESS FIRE");
    // The points stay in local variables until all three are taken, so leaving with Esc keeps the
    // earlier calibration and joystick_on unchanged.
    uint16_t left, right, centre;
    if (!calibration_point(&left))
        return;
    sound_text(13, "MOVE THE JOYSTICK TO THE RIGHTMOST POSITION AND PRESS FIRE");
    if (!calibration_point(&right))
        return;
    sound_text(14, "CENTER THE JOYSTICK AND PRESS FIRE");
    if (!calibration_point(&centre))
        return;
    config_record.joystick_on = 1;
    // Each threshold lies halfway between the centre and an end: left 10, centre 110 and right 210
    // give 60 and 160. The differences are unsigned, so the readings must rise from left to right.
    config_record.joy_left = (uint16_t)(left + ((uint16_t)(centre - left) >> 1));
    config_record.joy_right = (uint16_t)(right - ((uint16_t)(right - centre) >> 1));
}

void save_config()
{
    draw_box(1, 20, 80, 24, red, light_grey);
    put_text(25, 22, red, light_grey, "SAVE CONFIGURATION ? (Y/N)");
    if (wait_for("yn") == 'n')
        return;
    // Rewriting empties the file, so it is opened only after the user has agreed, and the full
    // record follows at once.
    rt_record_rewrite(config_name);
    rt_record_write(&config_record);
    rt_record_close();
}

void setup_main()
{
    rt_init();
    set_cursor(0);
    main_menu();
    save_config();
    // The page is cleared before the farewell, so the text lands on an empty screen, and the
    // cursor hidden at the start is shown again before the exit.
    sys_clear_screen();
    rt_write_line("BYE !");
    set_cursor(1);
    sys_exit(0);
}
