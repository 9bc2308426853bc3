/* fileText(name): the whole content of a file, which is closed again. */
parse arg name
text = charin(name, 1, chars(name))
call stream name, 'c', 'close'
return text
