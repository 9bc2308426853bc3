/* firstLine(command): the first line that a shell command writes to its standard output, or ''
   when it writes none. */
parse arg command
address system command with output stem out.
if out.0 = 0 then return ''
return out.1
