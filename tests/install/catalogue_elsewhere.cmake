# The installed player typed in a folder of its own, not the data folder its desktop entry
# starts it in, under a Japanese locale: its window shows the Japanese title, from the
# catalogue of the install's data folder. Runs the player on the display the tests run in
# and reads the window's title with xwininfo, waiting at most 60 s for it.
cmake_policy(VERSION 3.18)

if(NOT XWININFO)
  message(FATAL_ERROR "xwininfo is missing (Debian package x11-utils)")
endif()
if(NOT DEFINED ENV{DISPLAY})
  message(FATAL_ERROR "no display: run the install tests in one (xvfb-run ctest ...)")
endif()

set(folder ${WORK}/catalogue_elsewhere)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder}/work ${folder}/config)
# The title as the catalogue gives it; the window's class names the program, which tells
# it from the windows of tests running beside this one.
set(expected "\"Rimo プレーヤー\": (\"rimo-player\" ")
file(WRITE ${folder}/start.sh "
'${PREFIX}/bin/rimo-player' &
pid=\$!
found=no
for attempt in \$(seq 600); do
  if LC_ALL=C.UTF-8 '${XWININFO}' -root -tree | grep -qF '${expected}'; then
    found=yes
    break
  fi
  kill -0 \$pid 2>/dev/null || break
  sleep 0.1
done
LC_ALL=C.UTF-8 '${XWININFO}' -root -tree | grep -F '(\"rimo-player\" '
kill \$pid 2>/dev/null
wait \$pid
echo \"found=\$found\"
")
execute_process(COMMAND env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LANGUAGE=
  XDG_CONFIG_HOME=${folder}/config sh ${folder}/start.sh
  WORKING_DIRECTORY ${folder}/work TIMEOUT 120
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT output MATCHES "found=yes")
  message(FATAL_ERROR "the installed rimo-player started in ${folder}/work under ja_JP showed "
    "no window titled 'Rimo プレーヤー' (status ${status})")
endif()
