// What the parts of the browser's front end share.
#pragma once

// Sets the message zy_message() returns (printf-style) and returns 0, for a
// call the page made that is refused.
int web_refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
