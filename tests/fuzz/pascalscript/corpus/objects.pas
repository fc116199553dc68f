procedure H(Sender: TObject); begin Writeln((Sender as TThing).Name); end;
var T: TThing; S: set of Char;
begin
  T := TThing.Create(nil);
  T.Name := 'n';
  T.OnEvent := @H;
  T.Fire;
  T[1] := T[2];
  S := ['a'..'z'];
  if ('q' in S) and (Self is TThing) then T.Free;
end.
