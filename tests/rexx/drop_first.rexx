/* Dropping the package's functions before ever loading them registers nothing. */
call RxFuncAdd 'tiloDropFuncs', 'vesmarin', 'tiloDropFuncs'
r = tiloDropFuncs()
if r \== '' then do; say 'FAILED: drop answered "'r'"'; exit 1; end
names = 'tiloLoadFuncs tiloDropFuncs tiloVersion tiloReSize tiloCapture'
do i = 1 to words(names)
  if RxFuncQuery(word(names, i)) = 0 then do
    say 'FAILED:' word(names, i) 'is registered after a drop before any load'
    exit 1
  end
end
say 'all checks passed'
exit 0
