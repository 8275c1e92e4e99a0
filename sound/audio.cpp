// Audio output. The PC speaker state is kept for the mixer to come.
#include "sound/sound.h"

volatile uint16_t speaker_divisor;
volatile uint8_t speaker_port61;

void sound_init() {}

void speaker_set(uint16_t divisor, uint8_t port61) {
    speaker_divisor = divisor;
    speaker_port61 = port61;
}
