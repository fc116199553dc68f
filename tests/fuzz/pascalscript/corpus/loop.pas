// 10 million iterations of integer arithmetic and string appends; the string is reset
// now and then so its length stays bounded.
var
  I, Sum: Integer;
  S: string;
  Total: Int64;
begin
  Sum := 0;
  Total := 0;
  S := '';
  for I := 1 to 10000000 do
  begin
    Sum := (Sum + I * 3) mod 1000003;
    S := S + 'x';
    if Length(S) >= 100 then
    begin
      Total := Total + Length(S);
      S := '';
    end;
  end;
  Writeln(IntToStr(Sum) + ' ' + IntToStr(Total));
end.
