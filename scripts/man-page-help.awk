# Reshapes a program's --help for help2man, without changing its words:
# the option lists (GLib's "  -h, --help   text" and the detection tools'
# "--name | -n<TAB>default: v" with <TAB>-indented text) become the roff of
# the page's OPTIONS section, written to the file `options`, one tagged
# paragraph per option with its lines kept; the rest goes to standard output
# for help2man: the usage on one line, a tools' "where:" list as indented
# tagged lines, the lines above the usage each a paragraph of its own, and
# an "Exit status:" list as a section of its own.
# usage: awk -v options=OPTIONS.roff -f man-page-help.awk HELP.txt > TEXT

function roff(text) {
  gsub(/\\/, "\\\\e", text)
  gsub(/-/, "\\\\-", text)
  if (text ~ /^[.']/) text = "\\&" text
  return text
}

# "-h, --help" or "--display=DISPLAY" or "--color | -c": names bold, values italic.
function tag(text,    out, rest, sep, token, eq) {
  out = ""
  rest = text
  while (rest != "") {
    if (match(rest, /(, | \| )/)) {
      token = substr(rest, 1, RSTART - 1)
      sep = substr(rest, RSTART, RLENGTH)
      rest = substr(rest, RSTART + RLENGTH)
    } else {
      token = rest
      sep = ""
      rest = ""
    }
    eq = index(token, "=")
    if (token ~ /^-/ && eq > 0)
      out = out "\\fB" roff(substr(token, 1, eq - 1)) "\\fR=\\fI" roff(substr(token, eq + 1)) "\\fR"
    else if (token ~ /^-/)
      out = out "\\fB" roff(token) "\\fR"
    else
      out = out roff(token)
    out = out sep
  }
  return out
}

function group(title) {
  sub(/:$/, "", title)
  # A single list needs no heading of its own under OPTIONS.
  if (title != "Options") printf ".SS \"%s\"\n", title > options
  mode = "options"
  lines = 0
}

function option(text, extra,    line) {
  line = tag(text)
  if (extra != "") line = line "  " roff(extra)
  printf ".TP\n%s\n", line > options
  lines = 0
}

function describe(text) {
  # A line that starts with a blank breaks by itself, and keeps its indent.
  if (lines++ > 0 && text !~ /^[ \t]/) print ".br" > options
  print roff(text) > options
}

BEGIN { mode = "text" }

# GLib puts the usage on the line after "Usage:".
mode == "usage" { sub(/^ +/, ""); print "Usage: " $0; mode = "text"; usage = 1; next }
/^Usage:$/ { mode = "usage"; next }
/^Usage: / { usage = 1 }
# The lines that head a tool's help ("Version: ...", "Real: double") each
# stand alone; help2man would run them into one paragraph.
!usage && /./ { print; print ""; next }

# Headings of option groups: GLib's ("Help Options:", "GTK+ Options"), the
# tools' ("global parameters:") and the GNU style's "Options:".
/^[^ \t].* [Oo]ptions:?$/ || /^Options:$/ || /^[A-Za-z]+ parameters:$/ { group($0); next }

/^Exit status:$/ { print "*Exit status*"; mode = "text"; next }

/^where:$/ { print; mode = "arguments"; next }
mode == "arguments" && /^[^ \t]+\t/ {
  name = $0; sub(/\t.*/, "", name)
  text = $0; sub(/^[^\t]*\t+/, "", text)
  printf "  %-12s  %s\n", name, text
  next
}
mode == "arguments" && /^$/ { print; mode = "text"; next }

mode == "options" && /^$/ { next }
# The tools' "--name | -n<TAB>default: value" and its <TAB>-indented lines.
mode == "options" && /^-/ {
  split($0, part, "\t")
  default_text = part[2]
  if (default_text ~ /^default: *$/) default_text = ""
  option(part[1], default_text)
  next
}
mode == "options" && /^\t/ { text = $0; sub(/^\t/, "", text); describe(text); next }
# GLib's and the GNU style's "  -h, --help    text", text going on deeper.
mode == "options" && /^ +-/ {
  text = $0; sub(/^ +/, "", text)
  if (match(text, /  +/)) {
    head = substr(text, 1, RSTART - 1)
    text = substr(text, RSTART + RLENGTH)
    option(head, "")
    describe(text)
  } else {
    option(text, "")
  }
  next
}
mode == "options" && /^      +[^ -]/ { text = $0; sub(/^ +/, "", text); describe(text); next }
mode == "options" { mode = "text" }

{ print }
