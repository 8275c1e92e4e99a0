// Files the browser tests pick as a player would, shared by the page tests.
import {writeFileSync} from 'node:fs';

// write_foreign_exe(path): another DOS program than the game, an MZ header
// of 2 KiB whose entry point and stack are not the game's.
export function write_foreign_exe(path) {
  const bytes = Buffer.alloc(2048);
  bytes.write('MZ', 0);
  bytes.writeUInt16LE(4, 4);
  bytes.writeUInt16LE(2, 8);
  writeFileSync(path, bytes);
}
