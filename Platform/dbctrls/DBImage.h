#pragma once

#include <QImage>
#include <QLabel>

#include <memory>

class TDataSource;
class TField;
class TFieldDataLink;

// A data-aware picture: shows the picture held in a blob field (any format the image plugins read),
// fitted into the control with its proportions kept. An empty or undecodable blob shows nothing.
// Pasting a picture (LoadPicture) writes it into the field as PNG unless the control is read-only.
class TDBImage : public QLabel
{
public:
    explicit TDBImage(QWidget *parent = nullptr);
    ~TDBImage() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;

    bool ReadOnly = false;
    const QImage &Picture() const { return picture; }
    // Writes the picture into the field (the data set goes into edit state); false when it may not.
    bool LoadPicture(const QImage &image);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Show();
    void Fit();
    std::unique_ptr<TFieldDataLink> link;
    QImage picture;
};
