type TP = record X, Y: Integer; S: string; end;
var A: array of TP; P: TP; I: Integer; V: Variant;
procedure Bump(var Q: TP); begin Q.X := Q.X + 1; end;
begin
  SetLength(A, 3);
  for I := 0 to High(A) do begin A[I].X := I; Bump(A[I]); end;
  with P do begin X := 1; S := 'a' + #13#10; end;
  V := P.S + IntToStr(A[2].X);
  case I of 1..3: Writeln('x'); else Writeln(V); end;
  try RaiseException(erCustomError, 'e'); except Writeln(ExceptionParam); end;
end.
