# Sourced by the golden runs (golden_run.sh, the libretro core's and the
# browser module's): the stand-in's golden game as a key script and its
# screenshots, the same for every front end.
#
# The game: Space at 1.7 s starts it, Space held from 2.2 s fires, the ship
# moves right for a moment, the bombs end its three lives by 16 s; the name ACE
# is typed and Enter puts it into the table; Esc on the title ends the program.
keys="1700:39,2200:39+,5000:14d+,5300:14d-,16000:39-"
keys="$keys,19500:1e,19800:2e,20100:12,20600:1c,23500:1"
shots="1500:title.bmp,4000:play1.bmp,9000:play2.bmp,17000:over.bmp,20400:name.bmp,22500:table.bmp"
names="title play1 play2 over name table"
