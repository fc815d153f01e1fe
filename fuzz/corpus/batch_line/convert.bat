abcdef@echo off
rem start
"/opt/tl/transcoder.dll" -p 4061775 -i "/home/u/a b.avi" -b 6400k "/tmp/0.mpg" 2> err.txt
"a" | "b" > out.txt
::note
