/* Calls tiloCapture(selector, target) the given number of times and prints the median time of a
   call in milliseconds. Arguments: target file name, number of calls, and the window's selector
   (the rest of the arguments; DESKTOP when there is none). */
parse arg target runs selector
if selector = '' then selector = 'DESKTOP'
call RxFuncAdd 'tiloLoadFuncs', 'vesmarin', 'tiloLoadFuncs'
call tiloLoadFuncs
call tiloCapture selector, target  /* warms the file system and the server */
do i = 1 to runs
  call time 'R'
  rc = tiloCapture(selector, target)
  t.i = time('E') * 1000
  if rc \= '0' then do
    say 'tiloCapture answered' rc
    exit 1
  end
end
/* Insertion sort; the number of runs is small. */
do i = 2 to runs
  v = t.i
  do j = i - 1 to 1 by -1 while t.j > v
    k = j + 1
    t.k = t.j
  end
  k = j + 1
  t.k = v
end
m = (runs + 1) % 2
n = runs + 1 - m
say format((t.m + t.n) / 2, , 2)
