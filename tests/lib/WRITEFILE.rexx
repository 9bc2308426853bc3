/* call writeFile name, text: the file holds exactly the text, replacing what it held. */
parse arg name, text
call stream name, 'c', 'open write replace'
call charout name, text
call stream name, 'c', 'close'
return
