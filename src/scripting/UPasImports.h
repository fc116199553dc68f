#pragma once

// The class import units of the Pascal Script host, each declared and bound from one
// description (TPasBinder): Std, Classes, Graphics, Controls, StdCtrls, Forms, DB, and the
// file-search record.

class PsValue;
class TField;
class TPasBinder;
class TPasQObject;
class TPasScript;

void DefineStdClasses(TPasScript& host, TPasBinder& binder);
void DefineDBClasses(TPasScript& host, TPasBinder& binder);
void DefineSearchRec(TPasScript& host, TPasBinder& binder);

// The script's field object for a field of the dataset behind owner (nil for none).
PsValue PasFieldValue(TPasScript& host, TPasQObject& owner, TField* field);
