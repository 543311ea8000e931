# cmake -DIN=<file;file;...> -DOUT=<file> -P concat.cmake
# Joins the per-object stack-usage files of one firmware into one file.
set(_text "")
foreach(_f ${IN})
  file(READ ${_f} _part)
  string(APPEND _text "${_part}")
endforeach()
file(WRITE ${OUT} "${_text}")
