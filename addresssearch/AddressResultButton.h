#ifndef ADDRESSRESULTBUTTON_H
#define ADDRESSRESULTBUTTON_H

#include <QCommandLinkButton>
#include <QFont>
#include <QIcon>
#include <QSize>
#include <QString>

class QStyle;

/**
 * A result button of the quick search: a QCommandLinkButton that measures its
 * text once per layout instead of twice.
 *
 * QCommandLinkButton::minimumSizeHint() calls sizeHint() again, and a layout
 * asks for both in a row; each hint shapes the whole text in the plain and in
 * the bold font, which is most of what a page of many results costs. The hint
 * computed for the first question answers the second one, once, and only while
 * nothing it depends on has changed and no event came in between.
 *
 * Without Q_OBJECT on purpose: to style sheets, the meta-object system and
 * findChildren the button stays a plain QCommandLinkButton.
 */
class AddressResultButton : public QCommandLinkButton
{
  public:
    AddressResultButton( const QString &text, QWidget *parent = nullptr );

    QSize sizeHint() const override;

  protected:
    bool event( QEvent *event ) override;

  private:
    //! What QCommandLinkButton's size hint is measured from.
    struct HintSource
    {
      QString text;
      QString description;
      QFont font;
      QSize iconSize;
      qint64 iconKey = 0;
      const QStyle *style = nullptr;
      bool autoDefault = false;

      bool operator==( const HintSource &other ) const;
    };

    HintSource currentHintSource() const;

    mutable HintSource mHintSource;
    mutable QSize mHint;
    //! True between a computed hint and its one reuse.
    mutable bool mHintReusable = false;
};

#endif // ADDRESSRESULTBUTTON_H
