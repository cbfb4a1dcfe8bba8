import pytest

from kestrune_embedded import TaxApi


@pytest.mark.parametrize(
    "code, expected",
    [
        ("tx", ("TX", "Texas", 0.0625, True, True, True, True, False, True)),
        ("Or", ("OR", "Oregon", 0.0, False, False, False, False, False, False)),
        ("CA", ("CA", "California", 0.0725, True, True, False, True, False, False)),
        ("al", ("AL", "Alabama", 0.04, True, False, True, True, True, True)),
        ("IL", None),
        (" CA", None),
        ("", None),
    ],
)
def test_us_state_info(code, expected):
    info = TaxApi.get_us_state_info(code)
    if expected is None:
        assert info is None
        return
    assert (info.state_code, info.state_name, info.state_rate, info.has_local_taxes, info.origin_based,
            info.tax_shipping, info.tax_clothing, info.tax_food, info.tax_digital) == expected


@pytest.mark.parametrize(
    "code, expected",
    [
        ("fr", ("FR", "France", 0.2, 0.1, 0.055, None)),
        ("GB", ("GB", "United Kingdom", 0.2, 0.05, None, None)),
        ("ie", ("IE", "Ireland", 0.23, 0.135, 0.048, 0.135)),
        ("\u0131e", ("IE", "Ireland", 0.23, 0.135, 0.048, 0.135)),  # dotless i upper-cases to I
        ("PL", None),
        ("DEU", None),
    ],
)
def test_eu_vat_info(commerce, code, expected):
    info = commerce.tax.get_eu_vat_info(code)
    if expected is None:
        assert info is None
        return
    assert (info.country_code, info.country_name, info.standard_rate, info.reduced_rate,
            info.super_reduced_rate, info.parking_rate) == expected


@pytest.mark.parametrize(
    "code, expected",
    [
        ("qc", ("QC", "Quebec", 0.05, None, None, 0.09975, 0.14975)),
        ("ON", ("ON", "Ontario", 0.0, None, 0.13, None, 0.13)),
        ("bc", ("BC", "British Columbia", 0.05, 0.07, None, None, 0.12)),
        ("YT", None),
    ],
)
def test_canadian_tax_info(code, expected):
    info = TaxApi.get_canadian_tax_info(province_code=code)
    if expected is None:
        assert info is None
        return
    assert (info.province_code, info.province_name, info.gst_rate, info.pst_rate, info.hst_rate, info.qst_rate,
            info.total_rate) == expected


@pytest.mark.parametrize(
    "code, member",
    [("gr", True), ("DE", True), ("se", True), ("\ufb01", True), ("EL", False), ("GB", False),
     ("DEU", False), ("", False), (" DE", False)],
)
def test_is_eu_country(code, member):
    assert TaxApi.is_eu_country(code) is member


def test_static_argument_errors():
    with pytest.raises(TypeError):
        TaxApi.get_us_state_info(5)
    with pytest.raises(TypeError):
        TaxApi.is_eu_country()
    with pytest.raises(TypeError):
        TaxApi.get_eu_vat_info(country="DE")
