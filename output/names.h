// Inside the output room: how a name or a -s string is shown. A name is
// shown as it stands, or in the shell's $'...' quoting (\n, \r, \t, \\, \'
// and \xHH) when it holds a control (C0, DEL, or C1 as a code point or as a
// byte outside UTF-8) or a character that reorders or ends a line (the
// bidirectional controls, U+2028, U+2029), begins with what shows as a
// blank or as nothing (names.cpp lists it), or begins with $' (so that the
// rule stays reversible). One name can then never make more than one line,
// and each printed label stands for one name.
#pragma once

// Where a name is written: standard output's unit under way, or standard
// error.
enum Sink { TO_OUTPUT, TO_ERROR };

// Writes a name as it stands, or in the shell's $'...' quoting.
void write_name(const char *name, Sink sink);

// A label (a file name or an -s string) right-aligned in 15 columns, as
// "%15s" aligns it, never cut, into standard output.
void print_label(const char *label);
