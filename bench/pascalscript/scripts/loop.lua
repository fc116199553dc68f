-- the same work as loop.pas
local sum, total, s = 0, 0, ""
for i = 1, 10000000 do
  sum = (sum + i * 3) % 1000003
  s = s .. "x"
  if #s >= 100 then
    total = total + #s
    s = ""
  end
end
print(sum .. " " .. total)
