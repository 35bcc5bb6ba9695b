/*
 * Declares the marker model the Smith chart trades with the application's data source. A TscMarker
 * holds a point and a fixed array of value-and-unit parameters, of which slot 0 is the marker
 * frequency. TscParamAttrsStore keeps one caption and digit setting for each of those slots. Each
 * TscParamAttrs reads the chart's current mode through a pointer it does not own, so its digit
 * count follows the mode without being copied.
 */
#pragma once
// Markers of the Smith chart and the interfaces between the chart and the application that
// supplies its trace. A marker is placed by frequency; the data source finds its point and
// its further parameters (values with units) for that frequency.
#include <QString>
#include <array>
#include <complex>
#include <cstdint>

using TscMode = std::uint8_t;
// Sizes the per-mode digit arrays in TscParamAttrs, whose initializer lists five 4s; a larger
// count would leave the extra modes at 0 digits.
constexpr int TscModeCount = 5;
// Number of parameter slots in each marker and each attribute store, slot 0 being the frequency in
// both.
constexpr int TscParamCount = 4;

class I_scMarkerParam {
public:
    virtual ~I_scMarkerParam() = default;
    virtual double GetValue() const = 0;
    virtual void SetValue(double v) = 0;
    virtual QString GetUnit() const = 0;
    virtual void SetUnit(const QString &unit) = 0;
};

class I_scMarker {
public:
    virtual ~I_scMarker() = default;
    virtual void SetPoint(std::complex<double> point) = 0;
    virtual I_scMarkerParam *GetFreqParam() = 0;
    virtual I_scMarkerParam *FirstParam() = 0;
    virtual I_scMarkerParam *NextParam() = 0;
};

class I_scParamAttrs {
public:
    virtual ~I_scParamAttrs() = default;
    virtual QString GetCaption() const = 0;
    virtual void SetCaption(const QString &caption) = 0;
    virtual int GetDigits() const = 0;
    virtual void SetDigits(int digits) = 0;
};

class I_scParamAttrsStore {
public:
    virtual ~I_scParamAttrsStore() = default;
    virtual I_scParamAttrs *GetFreqAttrs() = 0;
    virtual I_scParamAttrs *FirstAttrs() = 0;
    virtual I_scParamAttrs *NextAttrs() = 0;
};

class TscMarker;

// Implemented by the application; the chart does not own it.
class I_SmithChartData {
public:
    virtual ~I_SmithChartData() = default;
    virtual int GetCount() const = 0;
    virtual std::complex<double> GetPoint(int index) const = 0;
    virtual double GetStartFreq() const = 0;
    virtual double GetStopFreq() const = 0;
    virtual void UpdateMarker(TscMarker *marker, TscMode mode) = 0;
    virtual void SetParamAttrs(I_scParamAttrsStore *store, TscMode mode) = 0;
};

class TscMarkerParam final : public I_scMarkerParam {
public:
    static constexpr int MaxUnitLength = 7;
    double GetValue() const override { return value_; }
    void SetValue(double v) override { value_ = v; }
    QString GetUnit() const override { return unit_; }
    // Units longer than seven characters are cut, so "kiloOhms" is stored as "kiloOhm".
    void SetUnit(const QString &unit) override { unit_ = unit.left(MaxUnitLength); }

private:
    double value_ = 0.0;
    QString unit_;
};

class TscMarker final : public I_scMarker {
public:
    void SetPoint(std::complex<double> point) override { point_ = point; }
    // The frequency parameter is slot 0 of params_, the same object that Frequency and
    // SetFrequency read and write.
    I_scMarkerParam *GetFreqParam() override { return &params_[0]; }
    I_scMarkerParam *FirstParam() override;
    I_scMarkerParam *NextParam() override;

    std::complex<double> Point() const { return point_; }
    // The index goes through at(), so anything outside 0 to TscParamCount - 1 throws
    // std::out_of_range rather than reading past the array.
    TscMarkerParam &Param(int index) { return params_.at(static_cast<std::size_t>(index)); }
    const TscMarkerParam &Param(int index) const
    {
        return params_.at(static_cast<std::size_t>(index));
    }
    double Frequency() const { return params_[0].GetValue(); }
    void SetFrequency(double f) { params_[0].SetValue(f); }
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }

private:
    std::array<TscMarkerParam, TscParamCount> params_;
    int iteration_ = 0;
    std::complex<double> point_;
    // A marker starts inactive; only SetActive changes this.
    bool active_ = false;
};

class TscParamAttrs final : public I_scParamAttrs {
public:
    // The pointer is kept, not the value, so the TscMode it points to must outlive this object; it
    // may start null and be set later through BindMode.
    explicit TscParamAttrs(const TscMode *mode = nullptr) : mode_(mode) {}
    void BindMode(const TscMode *mode) { mode_ = mode; }
    QString GetCaption() const override { return caption_; }
    void SetCaption(const QString &caption) override { caption_ = caption; }
    // Digit counts are kept per mode; the chart's current mode picks one.
    int GetDigits() const override;
    void SetDigits(int digits) override;

private:
    std::size_t modeIndex() const;
    const TscMode *mode_;
    QString caption_;
    // One digit count per mode, all starting at 4.
    std::array<int, TscModeCount> digits_{4, 4, 4, 4, 4};
};

class TscParamAttrsStore final : public I_scParamAttrsStore {
public:
    explicit TscParamAttrsStore(const TscMode *mode);
    I_scParamAttrs *GetFreqAttrs() override { return &attrs_[0]; }
    I_scParamAttrs *FirstAttrs() override;
    I_scParamAttrs *NextAttrs() override;
    TscParamAttrs &Attrs(int index) { return attrs_.at(static_cast<std::size_t>(index)); }
    const TscParamAttrs &Attrs(int index) const
    {
        return attrs_.at(static_cast<std::size_t>(index));
    }

private:
    // Slot 0 holds the frequency attributes that GetFreqAttrs returns.
    std::array<TscParamAttrs, TscParamCount> attrs_;
    int iteration_ = 0;
};
