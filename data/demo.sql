-- The demo database: a small shop with customers, products, orders and their lines.
PRAGMA foreign_keys = ON;

CREATE TABLE customers (
    customer_id INTEGER PRIMARY KEY,
    name        TEXT NOT NULL,
    city        TEXT,
    email       TEXT UNIQUE
);

CREATE TABLE categories (
    category_id INTEGER PRIMARY KEY,
    name        TEXT NOT NULL UNIQUE
);

CREATE TABLE products (
    product_id  INTEGER PRIMARY KEY,
    category_id INTEGER NOT NULL REFERENCES categories (category_id),
    name        TEXT NOT NULL,
    unit_price  NUMERIC NOT NULL CHECK (unit_price >= 0),
    in_stock    INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE orders (
    order_id    INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers (customer_id),
    ordered_on  TEXT NOT NULL DEFAULT (date('now')),
    shipped_on  TEXT
);

CREATE TABLE order_lines (
    order_id   INTEGER NOT NULL REFERENCES orders (order_id) ON DELETE CASCADE,
    product_id INTEGER NOT NULL REFERENCES products (product_id),
    quantity   INTEGER NOT NULL CHECK (quantity > 0),
    unit_price NUMERIC NOT NULL,
    PRIMARY KEY (order_id, product_id)
);

CREATE INDEX orders_by_customer ON orders (customer_id, ordered_on);

CREATE VIEW order_totals AS
SELECT o.order_id, c.name AS customer, o.ordered_on,
       SUM(l.quantity * l.unit_price) AS total
  FROM orders o
  JOIN customers c ON c.customer_id = o.customer_id
  JOIN order_lines l ON l.order_id = o.order_id
 GROUP BY o.order_id;

-- Selling takes the goods out of stock.
CREATE TRIGGER order_lines_take_stock AFTER INSERT ON order_lines
BEGIN
    UPDATE products SET in_stock = in_stock - NEW.quantity WHERE product_id = NEW.product_id;
END;

INSERT INTO customers (customer_id, name, city, email) VALUES
    (1, 'Ada Lindqvist', 'Uppsala', 'ada@example.org'),
    (2, 'Bruno Ferreira', 'Porto', 'bruno@example.org'),
    (3, 'Chiara Rossi', 'Bologna', 'chiara@example.org'),
    (4, 'Dmitri Volkov', 'Tallinn', NULL),
    (5, 'Emma Brennan', 'Cork', 'emma@example.org');

INSERT INTO categories (category_id, name) VALUES
    (1, 'Tea'), (2, 'Coffee'), (3, 'Cups');

INSERT INTO products (product_id, category_id, name, unit_price, in_stock) VALUES
    (1, 1, 'Green tea, 100 g', 6.50, 120),
    (2, 1, 'Black tea, 250 g', 9.80, 80),
    (3, 2, 'Espresso beans, 500 g', 14.20, 60),
    (4, 2, 'Filter coffee, 250 g', 7.90, 95),
    (5, 3, 'Stoneware cup', 11.00, 40),
    (6, 3, 'Glass teapot', 24.50, 15);

INSERT INTO orders (order_id, customer_id, ordered_on, shipped_on) VALUES
    (1, 1, '2026-01-12', '2026-01-13'),
    (2, 3, '2026-02-03', '2026-02-05'),
    (3, 2, '2026-02-20', NULL),
    (4, 1, '2026-03-01', NULL);

INSERT INTO order_lines (order_id, product_id, quantity, unit_price) VALUES
    (1, 1, 2, 6.50), (1, 5, 2, 11.00),
    (2, 3, 1, 14.20), (2, 4, 3, 7.90),
    (3, 6, 1, 24.50), (3, 2, 1, 9.80),
    (4, 3, 2, 14.20);
