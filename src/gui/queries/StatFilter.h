#pragma once

#include "queries/QueryFilter.h"

// "  Filtre" of the statistics builder: the query condition dialog with the
// statistics' words and definition files.
class TStatFilter : public TQueryFilter
{
    Q_OBJECT
public:
    TStatFilter(AppContext &context, const QString &caption, const QString &spec, QWidget *parent = nullptr);
};
