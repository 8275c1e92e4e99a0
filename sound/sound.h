// Sound: the audio callback with the PC speaker, and the voice driver.
#pragma once
#include <cstdint>

void sound_init();
void speaker_set(uint16_t divisor, uint8_t port61);
void ctvoice_call();  // one voice driver function, selected by BX
void ctvoice_poll();  // reports the end of a voice to the program
