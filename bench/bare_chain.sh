# Shared by the benchmark scripts (sourced, needs $dist and $cli): the bare
# chain a user could run by hand (one "ffmpeg -target pal-dvd" per title with
# the fit to 720x576 the adapter applies, then dvdauthor on a structure file
# like the run's), the same run through tessaline-cli, and the timing helpers.

now() { date +%s.%N; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN { print a - b }'; }

fit="scale=w='if(gte(dar,4/3),720,2*trunc(720*dar/(4/3)/2+0.5))':h='if(gte(dar,4/3),2*trunc(576*(4/3)/dar/2+0.5),576)',pad=720:576:(ow-iw)/2:(oh-ih)/2:black,setsar=16/15"
chapters="15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00"

chain() { # out-folder source...
  local out="$1"; shift
  mkdir -p "$out"
  local k=0 xml="$out/dvd.xml"
  for src in "$@"; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "file:$src" \
      -filter_complex "[0:0]$fit[v]" -map '[v]' -map 0:1 \
      -target pal-dvd -b:v 6400k -maxrate 9000k -bufsize 1835k -aspect 4:3 "file:$out/$k.mpg"
    k=$((k + 1))
  done
  {
    # the jump pad as the program writes it: only while the author tool can take it
    if [ "$k" -le 31 ]; then echo '<dvdauthor jumppad="1"><vmgm><menus><pgc>'; else echo '<dvdauthor><vmgm><menus><pgc>'; fi
    echo "<vob file=\"$dist/resources/empty.mpg\"/>"
    echo '<pre>jump title 1;</pre></pgc></menus></vmgm><titleset><titles>'
    for ((i = 0; i < k; i++)); do
      next=$((i < k - 1 ? i + 2 : 1))
      echo "<pgc><vob chapters=\"$chapters\" file=\"$out/$i.mpg\"/><post>jump title $next;</post></pgc>"
    done
    echo '</titles></titleset></dvdauthor>'
  } > "$xml"
  dvdauthor -o "$out/DVD_DISC1" -x "$xml" >/dev/null 2>&1
}

run_cli() { # work-folder source...
  local out="$1"; shift
  "$cli" --pal --aspect 4:3 --bitrate 6400 --no-menus --workdir "$out" "$@" > "$out.log"
  [ -f "$(tail -n 1 "$out.log")/VIDEO_TS.IFO" ] || { echo "tessaline-cli made no disc" >&2; exit 1; }
}
