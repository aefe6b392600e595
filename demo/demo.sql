-- The demo database of the console program: a small shop with every common column type,
-- a view, and data that exercises quoting (delimiters, quotes, line breaks, non-ASCII text).
PRAGMA foreign_keys = ON;

CREATE TABLE customers (
    customer_id  INTEGER PRIMARY KEY,
    name         VARCHAR(80) NOT NULL,
    city         VARCHAR(40),
    country      CHAR(2),
    credit_limit DECIMAL(12,2),
    signed_up    DATE,
    notes        TEXT
);

CREATE TABLE products (
    product_id   INTEGER PRIMARY KEY,
    title        VARCHAR(100) NOT NULL,
    unit_price   DECIMAL(10,2) NOT NULL,
    weight_kg    DOUBLE,
    in_stock     SMALLINT,
    barcode      BIGINT,
    picture      BLOB
);

CREATE TABLE orders (
    order_id     INTEGER PRIMARY KEY,
    customer_id  INTEGER NOT NULL REFERENCES customers(customer_id) ON DELETE CASCADE,
    ordered_at   TIMESTAMP NOT NULL,
    ship_time    TIME,
    status       VARCHAR(20)
);

CREATE TABLE order_lines (
    order_id     INTEGER NOT NULL REFERENCES orders(order_id) ON DELETE CASCADE,
    line_no      INTEGER NOT NULL,
    product_id   INTEGER NOT NULL REFERENCES products(product_id),
    quantity     INTEGER NOT NULL,
    discount     DECIMAL(5,4),
    PRIMARY KEY (order_id, line_no)
);

INSERT INTO customers VALUES
    (1, 'Alder & Sons', 'Bergen', 'NO', 25000.00, '2019-03-14', 'Pays on time'),
    (2, 'Brook, Field and "Partners"', 'Lyon', 'FR', 12000.50, '2020-11-02',
        'Two lines:' || char(13) || char(10) || 'second line'),
    (3, 'Čapek Øresund Ltd', 'Malmö', 'SE', NULL, '2021-07-30', NULL),
    (4, 'Dunmore; Quill', 'Cork', 'IE', 0.00, NULL, 'Semicolon; comma, tab' || char(9) || 'end'),
    (5, '東京商事', 'Tokyo', 'JP', 99999999.99, '2018-01-01', 'Emoji 😀 in notes');

INSERT INTO products VALUES
    (10, 'Oak table', 349.90, 31.5, 4, 5012345678900, x'89504E470D0A1A0A'),
    (11, 'Pine chair', 89.00, 6.25, 18, 5012345678917, NULL),
    (12, 'Lamp "Aurora"', 45.50, 1.1, 0, 9007199254740993, x'00FF00FF'),
    (13, 'Rug 200×300', 210.00, 12.0, 2, NULL, NULL);

INSERT INTO orders VALUES
    (100, 1, '2024-01-15 09:30:00', '14:00:00', 'shipped'),
    (101, 2, '2024-02-29 17:45:10', NULL, 'open'),
    (102, 5, '2024-12-31 23:59:59', '08:15:00', 'shipped'),
    (103, 3, '2025-06-01 12:00:00', '10:30:00', 'cancelled');

INSERT INTO order_lines VALUES
    (100, 1, 10, 1, 0.0000),
    (100, 2, 11, 4, 0.0500),
    (101, 1, 12, 2, NULL),
    (102, 1, 13, 1, 0.1250),
    (102, 2, 11, 6, 0.0000),
    (103, 1, 10, 2, 0.0000);

CREATE VIEW order_totals AS
    SELECT o.order_id, c.name AS customer, o.ordered_at,
           SUM(l.quantity * p.unit_price * (1 - COALESCE(l.discount, 0))) AS total
    FROM orders o
    JOIN customers c ON c.customer_id = o.customer_id
    JOIN order_lines l ON l.order_id = o.order_id
    JOIN products p ON p.product_id = l.product_id
    GROUP BY o.order_id, c.name, o.ordered_at;
