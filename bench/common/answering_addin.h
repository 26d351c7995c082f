// The add-in shell of the benchmarks that stand in for the user at the editor's screen: it installs
// an event filter of the benchmark's own on the application when the editor hands it over, and
// makes no menus. A benchmark's add-in derives from it and names itself.
#pragma once

#include "automation/movinta_addin.h"

#include <QApplication>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

namespace bench {

class AnsweringAddIn : public QObject, public movinta::addin::IAddIn {
public:
  AnsweringAddIn(QObject& answers, QString title, QString description)
      : answers_(answers), title_(std::move(title)), description_(std::move(description)) {}

  bool SetApplication(std::shared_ptr<movinta::addin::IGIFMovintaApplication> movinta) override {
    movinta_ = std::move(movinta);
    qApp->installEventFilter(&answers_);
    return movinta_ != nullptr;
  }
  bool RegisterMenus() override { return true; }
  bool GetDescription(QString& description) override {
    description = description_;
    return true;
  }
  bool GetTitle(QString& title) override {
    title = title_;
    return true;
  }
  bool GetVersion(QString& version) override {
    version = QStringLiteral("1.0");
    return true;
  }

private:
  std::shared_ptr<movinta::addin::IGIFMovintaApplication> movinta_;
  QObject& answers_;
  QString title_;
  QString description_;
};

}  // namespace bench
